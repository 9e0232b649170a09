/*
 * Checks the text of each of the five ActionError cases, the refusal accessor and the equality
 * operator.
 */
#include "runtime/actions/action_error.h"

#include <gtest/gtest.h>

namespace orvo {
namespace {

// Each row pairs an error with the exact text expected. There is one row per alternative of
// ActionError::Case.
TEST(ActionError, TextOfEachCase) {
  struct Row {
    ActionError error;
    std::string text;
  };
  const Row rows[] = {
      // A refusal is shown as its message alone, with nothing around it.
      {ActionError::refused("cell input is too large"), "cell input is too large"},
      {ActionError::decode("cadrel.action", "missing field `row` at line 1 column 9"),
       "could not decode a cadrel.action payload: missing field `row` at line 1 column 9"},
      {ActionError{ActionError::Encode{"bad"}}, "could not encode the action: bad"},
      {ActionError{ActionError::UnknownType{"x.y"}}, "no decoder is registered for action kind x.y"},
      {ActionError{ActionError::Document{"broken"}}, "document error: broken"},
  };
  for (const Row& row : rows) EXPECT_EQ(row.error.text(), row.text);
}

TEST(ActionError, RefusalAccessorAndEquality) {
  const ActionError refused = ActionError::refused("m");
  ASSERT_NE(refused.refusal(), nullptr);
  EXPECT_EQ(*refused.refusal(), "m");
  // Any case other than a refusal gives nullptr.
  EXPECT_EQ(ActionError::decode("k", "s").refusal(), nullptr);
  EXPECT_EQ(refused, ActionError::refused("m"));
  EXPECT_NE(refused, ActionError::refused("n"));
  // Equality compares the variant alternative as well as the text, so the same message under a
  // different case is unequal.
  EXPECT_NE(refused, (ActionError{ActionError::Document{"m"}}));
}

}  // namespace
}  // namespace orvo
