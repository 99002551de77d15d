#pragma once
// The caption bars above the panes and the edit groups.
class QLabel;
class QString;
class QWidget;

namespace qm::marlgate {

QLabel* MakeHeader(const QString& text, QWidget* parent);

} // namespace qm::marlgate
