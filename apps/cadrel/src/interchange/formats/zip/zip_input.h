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

// How a package's format compares part names. An ODS package names its parts
// exactly, case included; an XLSX package (Open Packaging Conventions) treats
// names that differ only in ASCII case as one part, so a relationship may
// spell a part in another case than its entry.
enum class PartNames : unsigned char { Exact, AsciiCaseInsensitive };

class ZipInput {
 public:
  // Opens the archive over `bytes`; fails with libzip's text.
  [[nodiscard]] static orvo::Expected<ZipInput, std::string> open(std::string_view bytes, std::string_view format_name,
                                                                  PartNames names = PartNames::Exact);
  ZipInput(ZipInput&&) noexcept;
  ZipInput& operator=(ZipInput&&) noexcept;
  ~ZipInput();

  // An entry of exactly that name is always the one found; with
  // AsciiCaseInsensitive names, one in another case is found when none is
  // named exactly.
  bool has(std::string_view name) const;
  // Inflates the entry `name` chunk by chunk into `sink`, which may stop the
  // read by returning an error.
  [[nodiscard]] orvo::Expected<void, std::string> read(
      std::string_view name, ImportBudget& budget,
      const std::function<orvo::Expected<void, std::string>(std::string_view chunk)>& sink) const;

 private:
  ZipInput(struct zip* z, PartNames names) : zip_(z), names_(names) {}
  long long locate(std::string_view name) const;
  struct zip* zip_ = nullptr;
  PartNames names_ = PartNames::Exact;
};

}  // namespace cadrel
