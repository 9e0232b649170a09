// Replays every kept input of one fuzz target through its LLVMFuzzerTestOneInput.
//
// Linked in place of libFuzzer when the fuzz targets are not built, so the
// release and sanitizer trees run every input a fuzz run ever kept (crashes
// found earlier stay there as fixtures). Usage: <target>_replay DIRECTORY.
// Inputs run in name order; the name of each is written to standard error
// before it runs, so a crash (an abort, a sanitizer report) names its input.
// Exits 0 when every input ran, 1 when the folder is missing, empty or unreadable.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIRECTORY\n", argv[0]);
    return 1;
  }
  std::error_code error;
  std::vector<std::filesystem::path> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1], error)) {
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
  if (error || inputs.empty()) {
    std::fprintf(stderr, "%s: no kept inputs in %s\n", argv[0], argv[1]);
    return 1;
  }
  std::sort(inputs.begin(), inputs.end());
  for (const auto& path : inputs) {
    std::fprintf(stderr, "%s\n", path.filename().c_str());
    std::error_code size_error;
    const auto size = static_cast<std::size_t>(std::filesystem::file_size(path, size_error));
    // An exact heap copy, as libFuzzer hands over, so a read past the end is caught.
    const auto data = std::make_unique<std::uint8_t[]>(size);
    std::ifstream file(path, std::ios::binary);
    if (size_error || !file.read(reinterpret_cast<char*>(data.get()), static_cast<std::streamsize>(size))) {
      std::fprintf(stderr, "%s: cannot read %s\n", argv[0], path.c_str());
      return 1;
    }
    LLVMFuzzerTestOneInput(data.get(), size);
  }
  std::fprintf(stderr, "%zu kept inputs replayed\n", inputs.size());
  return 0;
}
