#include "runtime/threads/spawn.h"

#include <pthread.h>

namespace orvo {

namespace {

// Linux keeps 16 bytes of a thread's name, the last being the terminating NUL.
constexpr std::size_t kOsThreadNameBytes = 15;

bool is_utf8_continuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace

std::string os_thread_name(std::string_view name) {
  name = name.substr(0, name.find('\0'));
  if (name.size() <= kOsThreadNameBytes) return std::string(name);
  // The byte just past the cut starts a character unless it continues one;
  // back off until the cut falls between two characters.
  std::size_t cut = kOsThreadNameBytes;
  while (cut > 0 && is_utf8_continuation(name[cut])) --cut;
  return std::string(name.substr(0, cut));
}

namespace detail {

void name_current_thread(const std::string& os_name) noexcept {
  // A name that cannot be set costs only its visibility in tools; the job runs anyway.
  (void)pthread_setname_np(pthread_self(), os_name.c_str());
}

}  // namespace detail

}  // namespace orvo
