// The archive command items: their captions and shortcuts, the menus that show them,
// the second copies and the archive list's popup menu.
#include "archive/view/ZipView.h"
#include "archiver/ui/MainWindow.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <span>

namespace qm {

namespace {

struct TItem {
    const char* Name;
    const char* Caption;
    QKeySequence Key;
};

// The items with their shortcuts, which work while the archive list has the focus
// (elsewhere Ctrl+C and Ctrl+A keep copying and selecting).
const TItem kItems[] = {
    {"mnuNew1", "&New Archive", {}},
    {"mnuOpen1", "&Open Archive", QKeySequence(Qt::Key_F2)},
    {"mnuClose1", "&Close Archive", {}},
    {"mnuRenameArchive1", "Re&name Archive", {}},
    {"mnuExit1", "E&xit", {}},
    {"mnuAddFiles1", "&Add Files", QKeySequence(Qt::CTRL | Qt::Key_A)},
    {"mnuDelete1", "&Delete", {}},
    {"mnuExtract1", "&Extract", QKeySequence(Qt::CTRL | Qt::Key_E)},
    {"mnuRefresh1", "&Refresh", QKeySequence(Qt::CTRL | Qt::Key_R)},
    {"mnuEditComment1", "Edit &Comment...", QKeySequence(Qt::CTRL | Qt::Key_C)},
    {"mnuUUEncode1", "&UUEncode...", {}},
    {"mnuTestArchive1", "&Test Archive...", QKeySequence(Qt::CTRL | Qt::Key_T)},
    {"mnuViewRun1", "&View / Run", {}},
};

// Second copies: name and caption; their commands connect to them by name.
const TItem kCopies[] = {
    {"mnuAddFiles2", "Add Files", {}},
    {"mnuDelete2", "Delete", {}},
    {"Extract1", "Extract", {}},
    {"Refresh1", "Refresh", {}},
    {"mnuEditComment2", "Add/Edit file comment", {}},
    {"mnuTestArchive2", "&Test Archive", {}},
};

// The popup menu's entries in order (a null caption: a separator) and the items whose
// commands they run; they are never disabled.
struct TPopupEntry {
    const char* Caption;
    const char* Item;
};
const TPopupEntry kPopup[] = {
    {"Add Files", "mnuAddFiles1"},
    {"Delete", "mnuDelete1"},
    {"Extract", "mnuExtract1"},
    {"Refresh", "mnuRefresh1"},
    {nullptr, nullptr},
    {"Add/Edit file comment", "mnuEditComment1"},
    {"&Test Archive", "mnuTestArchive1"},
    {"&View / Run", "mnuViewRun1"},
};

// Runs item's command from another entry, whatever the item's own state.
void RunsCommandOf(QAction* entry, QAction* item) {
    QObject::connect(entry, &QAction::triggered, item, [item] { emit item->triggered(); });
}

} // namespace

void TfrmVornZipMain::CreateArchiveItems(QMenu* file) {
    for (std::span<const TItem> items :
         {std::span<const TItem>(kItems), std::span<const TItem>(kCopies)}) {
        for (const TItem& item : items) {
            auto* action = new QAction(QString::fromLatin1(item.Caption), this);
            action->setObjectName(QString::fromLatin1(item.Name));
            if (item.Key.isEmpty()) continue;
            action->setShortcut(item.Key);
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            zipView_->addAction(action);
        }
    }

    for (const char* name :
         {"mnuNew1", "mnuOpen1", "mnuClose1", "mnuRenameArchive1", "mnuRefresh1", "mnuUUEncode1"})
        file->addAction(Command(name));
    actionMenu_ = menuBar()->addMenu(QStringLiteral("&Action"));
    for (const char* name : {"mnuViewRun1", "mnuAddFiles1", "mnuExtract1", "mnuDelete1",
                             "mnuEditComment1", "mnuTestArchive1"})
        actionMenu_->addAction(Command(name));

    popupMenu1_ = new QMenu(this);
    popupMenu1_->setObjectName(QStringLiteral("PopupMenu1"));
    for (const TPopupEntry& entry : kPopup) {
        if (!entry.Caption) {
            popupMenu1_->addSeparator();
            continue;
        }
        RunsCommandOf(popupMenu1_->addAction(QString::fromLatin1(entry.Caption)),
                      Command(entry.Item));
    }
    zipView_->ListBox().setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&zipView_->ListBox(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) {
                popupMenu1_->popup(zipView_->ListBox().viewport()->mapToGlobal(at));
            });
    zipView_->OnDblClick = [this](TZipView&) { emit Command("mnuViewRun1")->triggered(); };

    connect(Command("mnuOpen1"), &QAction::triggered, this, [this] { OpenArchiveDialog(); });
    connect(Command("mnuClose1"), &QAction::triggered, this, [this] { CloseArchive(); });
    connect(Command("mnuRenameArchive1"), &QAction::triggered, this,
            [this] { RenameArchiveDialog(); });
    connect(Command("mnuExit1"), &QAction::triggered, this, [this] { close(); });
    for (const char* refresh : {"mnuRefresh1", "Refresh1"})
        connect(Command(refresh), &QAction::triggered, this,
                [this] { DisplayFile(context_.ArchiveFile()); });
}

void TfrmVornZipMain::EnableMenus() {
    // Over the file list no archive is shown, and no command acts on one out of sight.
    const TCommandState state =
        ZipviewActive() ? CommandStateFor(context_.ArcType()) : TCommandState{};
    actionMenu_->menuAction()->setVisible(state.Action);
    const std::pair<const char*, bool> items[] = {
        {"mnuClose1", state.Close},         {"mnuViewRun1", state.ViewRun},
        {"mnuAddFiles1", state.Add},        {"mnuAddFiles2", state.Add},
        {"mnuExtract1", state.Extract},     {"mnuDelete1", state.Delete},
        {"mnuDelete2", state.Delete},       {"mnuEditComment1", state.Comment},
        {"mnuEditComment2", state.Comment}, {"mnuTestArchive1", state.Test},
        {"mnuTestArchive2", state.Test}};
    for (const auto& [name, enabled] : items)
        Command(name)->setEnabled(enabled);
}

QAction* TfrmVornZipMain::Command(const char* name) const {
    return findChild<QAction*>(QString::fromLatin1(name));
}

} // namespace qm
