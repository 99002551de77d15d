/*
 * Declares a TArchiverPrompts implementation that puts the engine's questions to the user through
 * Qt widgets, over a parent widget given at construction.
 */
#pragma once
// The archiver's questions as message boxes, input boxes and the overwrite dialog.
#include "archiver/EngineHandlers.h"
#include "archiver/ui/OverwriteDialog.h"

namespace qm {

class TQtPrompts : public TArchiverPrompts {
public:
    TQtPrompts(QWidget* parent, TfrmOverwrite& overwrite)
        : parent_(parent), overwrite_(overwrite) {}

    TAnswer AskOverwrite(QString& fileName, bool& dontAskAgain) override;
    bool InputQuery(const QString& title, const QString& prompt, QString& value,
                    bool masked) override;
    TAnswer Ask(const QString& text, TButtons buttons, bool information = false) override;
    void Message(const QString& text) override;
    void ProcessMessages() override;

private:
    QWidget* parent_;
    // Held by reference, so the dialog must outlive this object.
    TfrmOverwrite& overwrite_;
};

} // namespace qm
