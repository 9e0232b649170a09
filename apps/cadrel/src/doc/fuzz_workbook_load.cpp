// libFuzzer target: the workbook loader over arbitrary file contents. The
// bytes go to a file that `read_workbook_file` reads as the application's
// load job does. A load either fails with a text or gives a workbook whose
// every sheet reads; a workbook opened from its state shows the same sheets
// once its history check passes and is attached, and one whose history was
// found damaged fails that check and saves what it shows.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "doc/sheet_annotations.h"
#include "doc/sheet_cells.h"
#include "doc/workbook_file.h"
#include "doc/workbook_layout.h"

namespace cadrel {
namespace {

std::string shown(const WorkbookDocument& doc) {
  std::string out;
  const std::size_t sheets = sheet_count(doc);
  for (std::size_t sheet = 0; sheet < sheets && sheet < 64; ++sheet) {
    const SheetContents contents = read_sheet_contents(doc, sheet, Currency::USD);
    out += contents.name + "\n";
    for (const auto& [at, raw] : contents.raw) out += cell_key(at) + "=" + raw + "\n";
    for (const auto& [at, format] : contents.formats) out += cell_key(at) + ":" + format_key_text(format) + "\n";
    for (const CommentThread& c : read_sheet_comments(doc, sheet)) out += c.id + " " + c.body + "\n";
    out += std::to_string(read_sheet_charts(doc, sheet).size()) + "\n";
  }
  return out;
}

const std::filesystem::path& input_path() {
  static const std::filesystem::path path = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "cadrel-fuzz-load-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return std::filesystem::path(pattern) / "workbook.orcd";
  }();
  return path;
}

}  // namespace
}  // namespace cadrel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace cadrel;
  {
    std::ofstream out(input_path(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  LoadOutcome outcome = read_workbook_file(input_path());
  if (auto* failed = std::get_if<LoadFailed>(&outcome)) {
    if (failed->text.empty()) std::abort();
    return 0;
  }
  if (!std::holds_alternative<LoadedWorkbook>(outcome)) std::abort();  // the file is there
  LoadedWorkbook& loaded = std::get<LoadedWorkbook>(outcome);
  const std::string before = shown(loaded.document);
  if (loaded.damaged_history) {
    if (!loaded.check || loaded.check->run()) std::abort();
    auto again = WorkbookDocument::open(loaded.document.save());
    if (!again || shown(again->document) != before) std::abort();
    return 0;
  }
  if (loaded.check) {
    auto checked = loaded.check->run();
    if (checked) {
      if (!loaded.document.attach(std::move(*checked))) std::abort();
      if (shown(loaded.document) != before) std::abort();
    }
  }
  return 0;
}
