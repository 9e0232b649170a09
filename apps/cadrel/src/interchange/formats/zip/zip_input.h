// Reading the parts of a ZIP package (XLSX, ODS) from bytes in memory, with
// every inflated byte charged to the import's budget.
//
// The archive's own size fields are never trusted: entries are inflated in
// chunks and the read stops as soon as the budget's limit is crossed, so a
// ZIP bomb costs one chunk of memory. The archive refers to the caller's
// bytes, which must outlive it. One thread at a time.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "interchange/formats/import_limits.h"
#include "runtime/base/result.h"

struct zip;

namespace cadrel {

class ZipInput {
 public:
  // Opens the archive over `bytes`; fails with libzip's text.
  [[nodiscard]] static orvo::Expected<ZipInput, std::string> open(std::string_view bytes, std::string_view format_name);
  ZipInput(ZipInput&&) noexcept;
  ZipInput& operator=(ZipInput&&) noexcept;
  ~ZipInput();

  // Entries are named exactly, case included.
  bool has(std::string_view name) const;
  // Inflates the entry `name` chunk by chunk into
  // `sink`, which may stop the read by returning an error.
  [[nodiscard]] orvo::Expected<void, std::string> read(
      std::string_view name, ImportBudget& budget,
      const std::function<orvo::Expected<void, std::string>(std::string_view chunk)>& sink) const;

 private:
  explicit ZipInput(struct zip* z) : zip_(z) {}
  struct zip* zip_ = nullptr;
};

}  // namespace cadrel
