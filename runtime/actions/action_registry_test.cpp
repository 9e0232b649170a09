/*
 * Tests the registry with a decoder that turns its payload text into a PutText under that key and
 * fails on the payload "bad". It covers a successful decode, an unknown kind, a decoder failure
 * passed through, and replacement on a second registration.
 */
#include "runtime/actions/action_registry.h"

#include <gtest/gtest.h>

#include "runtime/actions/test_actions.h"

namespace orvo {
namespace {

ActionDecoder decoder_putting(std::string text) {
  // The payload becomes the key and the captured text becomes the value put, so a decoded action
  // shows which registration made it.
  return [text](std::span<const std::uint8_t> payload) -> Expected<TypedActionPtr, ActionError> {
    std::string key(payload.begin(), payload.end());
    if (key == "bad") return unexpected(ActionError::decode("test.action", "bad payload"));
    return TypedActionPtr(std::make_unique<testing::PutText>(key, text));
  };
}

TEST(ActionRegistry, DecodesRegisteredKindAndRefusesOthers) {
  ActionRegistry registry;
  registry.register_kind("test.action", decoder_putting("one"));
  EXPECT_TRUE(registry.has_kind("test.action"));

  auto decoded = registry.decode(EncodedAction::from_text("test.action", "k"));
  ASSERT_TRUE(decoded);
  EXPECT_EQ((*decoded)->debug_text(), "PutText { key: \"k\" }");

  auto unknown = registry.decode(EncodedAction::from_text("other.action", "k"));
  ASSERT_FALSE(unknown);
  // An unknown kind is reported as UnknownType carrying the kind text, not as a decode error.
  EXPECT_EQ(unknown.error(), (ActionError{ActionError::UnknownType{"other.action"}}));

  auto bad = registry.decode(EncodedAction::from_text("test.action", "bad"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), ActionError::decode("test.action", "bad payload"));
}

TEST(ActionRegistry, SecondRegistrationReplacesTheFirst) {
  ActionRegistry registry;
  registry.register_kind("test.action", decoder_putting("first"));
  registry.register_kind("test.action", decoder_putting("second"));
  EXPECT_EQ(registry.size(), 1u);

  // Applying the decoded action to a fresh document shows which decoder ran: key "k" holds
  // "second", from the later registration.
  auto decoded = registry.decode(EncodedAction::from_text("test.action", "k"));
  ASSERT_TRUE(decoded);
  crdt::Document doc;
  ASSERT_TRUE((*decoded)->apply(doc));
  auto value = doc.get(crdt::kRoot, "k");
  ASSERT_TRUE(value);
  EXPECT_EQ(*crdt::as_text(*value), "second");
}

}  // namespace
}  // namespace orvo
