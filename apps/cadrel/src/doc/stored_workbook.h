// Two ways a workbook reaches the live document without a user's edit: the
// sheets of a stored workbook brought in as one ImportSheets action (when the
// live document already has a history of its own, so that the stored one
// cannot simply be merged), and the sample workbook of the screenshot mode.
//
// The import carries each stored sheet's inputs and format keys exactly as
// stored (no evaluation, so "007" stays "007" and a formula stays a formula),
// under the sheet's shown name and a fresh identity; tab colours, charts and
// comments are not part of an import. Pure reads of the stored document;
// the sample is written directly into an empty document. Main thread.
#pragma once

#include "actions/action_records.h"
#include "doc/document_values.h"
#include "model/number_format.h"

namespace cadrel {

// One ImportedSheet per stored sheet position, in order. Format keys are
// read with `default_currency` for a currency stored without a code.
ImportSheets stored_sheets_import(const WorkbookDocument& stored, Currency default_currency);

// The screenshot mode's two sheets, "Budget" and "Sales", with their inputs
// and formats, appended to the document.
void write_sample_workbook(WorkbookDocument& doc);

}  // namespace cadrel
