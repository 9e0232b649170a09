#include "runtime/ui/core/ui_records.h"

#include <gtest/gtest.h>

namespace orvo {
namespace {

TEST(AccessNodeIdentity, IsFnv1aOverTheIdAndATerminatingByte) {
  static_assert(access_node_identity("cadrel.name-box") == 0x626d0b1517d1cfa0ull);
  // The terminator tells an id from its prefixes: plain FNV-1a of "" is the
  // offset basis, here it is one more round.
  EXPECT_EQ(access_node_identity(""), (0xcbf29ce484222325ull ^ 0xFFull) * 0x100000001b3ull);
  EXPECT_NE(access_node_identity("cadrel.tab:a"), access_node_identity("cadrel.tab:"));

  AccessNode named;
  named.id = "cadrel.name-box";
  EXPECT_EQ(named.identity(), 0x626d0b1517d1cfa0ull);
  EXPECT_EQ(AccessNode{}.identity(), std::nullopt);
}

TEST(ControlInvocation, KindNamesReadBack) {
  for (auto kind : {InvocationKind::Activate, InvocationKind::Press, InvocationKind::Focus, InvocationKind::ShowMenu,
                    InvocationKind::ScrollIntoView, InvocationKind::SetValue}) {
    EXPECT_EQ(invocation_kind_from_name(invocation_kind_name(kind)), kind);
  }
  EXPECT_EQ(invocation_kind_from_name("Activate"), std::nullopt);
  EXPECT_TRUE(invocation_carries_value(InvocationKind::SetValue));
  EXPECT_FALSE(invocation_carries_value(InvocationKind::Press));
}

}  // namespace
}  // namespace orvo
