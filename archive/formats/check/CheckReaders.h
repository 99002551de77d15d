#pragma once
// Which archive types the tester and the runner take, and the reader of a run, made by
// the type's row of the format table: a type whose format has no reader yet is
// refused at run time like a type outside the column.
#include "archive/core/UnBase.h"

#include <memory>

namespace qm {

enum class TCheckColumn { Tester, Runner };

// Whether the column lists type.
bool ColumnTakes(TCheckColumn column, TArcType type);
// A reader for type, or null when the column does not take it or no format reads it.
std::unique_ptr<TUnBase> MakeColumnReader(TCheckColumn column, TArcType type);

} // namespace qm
