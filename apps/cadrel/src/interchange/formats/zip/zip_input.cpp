/*
 * Opens a libzip archive over the caller's bytes, finds entries by name and streams them out in
 * chunks. `open` builds the archive, and `locate` resolves a name, exactly first and then without
 * case when `names_` asks for it. `read` inflates 64 KiB at a time, charging each chunk to the
 * budget before the sink sees it. The object is move-only and discards the archive it holds on
 * destruction.
 */
#include "interchange/formats/zip/zip_input.h"

#include <zip.h>

#include <array>

namespace cadrel {

orvo::Expected<ZipInput, std::string> ZipInput::open(std::string_view bytes, std::string_view format_name,
                                                    PartNames names) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  // A null source skips the open, so the error text below comes from the source's failure.
  zip_t* z = src ? zip_open_from_source(src, ZIP_RDONLY, &error) : nullptr;
  if (!z) {
    std::string text = "the file is not a valid " + std::string(format_name) + " package: " + zip_error_strerror(&error);
    zip_error_fini(&error);
    if (src) zip_source_free(src);
    return orvo::unexpected(std::move(text));
  }
  zip_error_fini(&error);
  return ZipInput(z, names);
}

// The moved-from object keeps a null archive, so its destructor discards nothing.
ZipInput::ZipInput(ZipInput&& other) noexcept : zip_(other.zip_), names_(other.names_) { other.zip_ = nullptr; }

ZipInput& ZipInput::operator=(ZipInput&& other) noexcept {
  if (this != &other) {
    // The archive held now is discarded before the other's is taken, so it is not leaked.
    if (zip_) zip_discard(zip_);
    zip_ = other.zip_;
    names_ = other.names_;
    other.zip_ = nullptr;
  }
  return *this;
}

ZipInput::~ZipInput() {
  if (zip_) zip_discard(zip_);
}

// The exact name comes first, as every other reader finds it: a package may
// hold names that differ only in case, and another reader would take the
// exact one.
long long ZipInput::locate(std::string_view name) const {
  const std::string entry(name);
  zip_int64_t index = zip_name_locate(zip_, entry.c_str(), 0);
  // For example, "xl/workbook.xml" finds an entry "XL/Workbook.xml" only when no exact
  // "xl/workbook.xml" exists.
  if (index < 0 && names_ == PartNames::AsciiCaseInsensitive) index = zip_name_locate(zip_, entry.c_str(), ZIP_FL_NOCASE);
  return index;
}

bool ZipInput::has(std::string_view name) const { return locate(name) >= 0; }

orvo::Expected<void, std::string> ZipInput::read(
    std::string_view name, ImportBudget& budget,
    const std::function<orvo::Expected<void, std::string>(std::string_view chunk)>& sink) const {
  const std::string entry(name);
  const zip_int64_t index = locate(entry);
  if (index < 0) return orvo::unexpected("the package has no part " + quoted_text(entry));
  zip_file_t* f = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
  if (!f) return orvo::unexpected("cannot open part " + quoted_text(entry) + ": " + zip_strerror(zip_));
  std::array<char, 64 * 1024> chunk;
  orvo::Expected<void, std::string> result;
  for (;;) {
    zip_int64_t n = zip_fread(f, chunk.data(), chunk.size());
    if (n < 0) {
      result = orvo::unexpected("cannot read part " + quoted_text(entry) + ": " + zip_file_strerror(f));
      break;
    }
    // Zero bytes means the entry is fully read; `result` stays a success.
    if (n == 0) break;
    // A failing charge stops the read before the sink is handed that chunk.
    if (auto ok = budget.add_inflated(static_cast<std::uint64_t>(n)); !ok) {
      result = std::move(ok);
      break;
    }
    if (auto ok = sink(std::string_view(chunk.data(), static_cast<std::size_t>(n))); !ok) {
      result = std::move(ok);
      break;
    }
  }
  // Reached on success and on each failure after the open, so the entry is always closed.
  zip_fclose(f);
  return result;
}

}  // namespace cadrel
