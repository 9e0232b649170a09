/*
 * Maps each ErrorValue to the text a cell shows for it, such as "#DIV/0!"; a value that matches no
 * case falls past the switch and reads "#ERROR!".
 */
#include "model/cell_value.h"

namespace cadrel {

std::string_view error_value_name(ErrorValue e) {
  switch (e) {
    case ErrorValue::DivZero: return "#DIV/0!";
    case ErrorValue::Name: return "#NAME?";
    case ErrorValue::Ref: return "#REF!";
    case ErrorValue::Value: return "#VALUE!";
    case ErrorValue::NA: return "#N/A";
    case ErrorValue::Num: return "#NUM!";
    case ErrorValue::Cycle: return "#CYCLE!";
    case ErrorValue::Error: return "#ERROR!";
  }
  return "#ERROR!";
}

}  // namespace cadrel
