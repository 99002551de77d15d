/*
 * Shows the properties of shell items as a form of captions and text labels. The constructor makes
 * one row for each caption and keeps the label in values_; Show fills the labels by position, and
 * Value finds one by its caption.
 */
#include "archiver/ui/ShellPropertiesDialog.h"

#include "archiver/ShellOperations.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qm {

namespace {

// The order must match the texts array in Show, which pairs by index: Size, at index 3, takes
// properties.Size. A caption added here needs a text there.
const char* const kCaptions[] = {"Name",     "Location", "Type",        "Size", "Modified",
                                 "Accessed", "Created",  "Permissions", "Owner"};

} // namespace

TfrmShellProperties::TfrmShellProperties(QWidget* parent) : QDialog(parent) {
    setObjectName("frmShellProperties");
    setWindowTitle(QStringLiteral("Properties"));
    auto* form = new QFormLayout;
    for (const char* caption : kCaptions) {
        auto* value = new QLabel;
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(QString::fromLatin1(caption) + ':', value);
        values_.append({QString::fromLatin1(caption), value});
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void TfrmShellProperties::Show(const TShellProperties& properties) {
    const QString texts[] = {properties.Name,    properties.Location,    properties.Type,
                             properties.Size,    properties.Modified,    properties.Accessed,
                             properties.Created, properties.Permissions, properties.Owner};
    for (int i = 0; i < values_.size(); ++i)
        values_[i].second->setText(texts[i]);
    setWindowTitle(properties.Name + " Properties");
    // Does not block, so a later call refills the window while it is open, and raise brings it
    // forward.
    show();
    raise();
}

// The caption is matched without its colon; an unknown one gives an empty string.
QString TfrmShellProperties::Value(const QString& caption) const {
    for (const auto& [name, label] : values_) {
        if (name == caption) return label->text();
    }
    return {};
}

} // namespace qm
