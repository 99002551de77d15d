// The main window's part in the site manager: the site tree at start-up, the site
// files, and the edits written into the selected record.
#include "ftp/marlgate/CommandLineSite.h"
#include "ftp/marlgate/ui/FrmFtp.h"
#include "ftp/marlgate/ui/FrmProperties.h"
#include "platform/FileUtil.h"
#include "platform/ui/MessageBoxes.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTextEdit>
#include <QTreeWidget>

#include <cstdio>

namespace qm::marlgate {

namespace {
constexpr int kCommandLineOffset = 100;
std::string Text(const QLineEdit* edit) { return edit->text().toStdString(); }
} // namespace

void TfrmFTP::FillSiteTree() {
    SiteManager->Clear();
    // A site given on the command line replaces the stored ones for this run: the site files are
    // not read here, and SaveSites leaves them alone too.
    if (!commandLineSite_) {
        LoadSites();
        return;
    }
    // Shifted from its first position, so the window does not cover another one standing at the
    // same place.
    move(x() + kCommandLineOffset, y() + kCommandLineOffset);
    SiteItem* root = SiteManager->AddRoot(
        "FTP Sites", IconIndex::GetSpecialFolderIconIndex(SpecialFolder::Network));
    root->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    SiteItem* folder = SiteManager->AddSiteFolder(root, "Local Computers");
    SiteItem* server = SiteManager->AddSite(folder, "Server");
    // The record comes from the arguments; without it the node would count as a folder and could
    // not be connected.
    SiteManager->AttachSiteRecord(server, CommandLineSite(arguments_));
    SiteManager->TreeView1->expandAll();
    // Connecting uses the manager's selection, so the site must be the current node even though
    // the manager itself is closed below.
    SiteManager->TreeView1->setCurrentItem(server);
    SiteManager->ShowSite(server);
    SiteManager->close();
}

void TfrmFTP::LoadSites() {
    const SiteFiles::LoadResult loaded = siteFiles_.Load();
    switch (loaded.status) {
    case SiteFiles::LoadStatus::TreeMissing:
        platform::MessageBoxes(this).ShowError(loaded.message);
        // Without the site tree there is nothing to start with: the flag asks for the program to
        // end, and the tree stays empty.
        terminateRequested_ = true;
        return;
    // The program goes on with an empty site tree here, and the reason goes to the log instead of
    // a message box.
    case SiteFiles::LoadStatus::Refused:
        SetLineStyle(QString::fromStdString("The site files cannot be read, so site changes will "
                                            "not be saved: " + loaded.message),
                     true, Qt::red);
        return;
    case SiteFiles::LoadStatus::Loaded: break;
    }
    // Reached only after a successful load; the other two results have returned above.
    SiteManager->SetNodes(loaded.nodes);
    if (QTreeWidgetItem* first = SiteManager->TreeView1->topLevelItem(0)) first->setExpanded(true);
}

// Gathers any failure into one text, so that a file error and a conflict with another copy are
// reported in the same way and neither leaves this function as an exception of type FileError.
void TfrmFTP::SaveSites() {
    if (commandLineSite_) return;
    std::string problem;
    try {
        // The files are compared with the state they had when read; if another copy wrote them
        // since, its changes stand and those of this copy are given up.
        if (siteFiles_.Save(SiteManager->Nodes()) == SiteFiles::SaveStatus::ChangedElsewhere) {
            problem = "The site files were changed by another copy of the program since they "
                      "were read, so the site changes of this copy are not saved.";
        }
    } catch (const platform::FileError& e) {
        problem = e.what();
    }
    if (problem.empty()) return;
    std::fprintf(stderr, "%s\n", problem.c_str());
    // The text has gone to the error output in any case. The box is left out when the session
    // stopped the program, as it would wait for an answer.
    if (!stoppedBySession_) platform::MessageBoxes(this).ShowError(problem);
}

// Edits reach the record field by field as they are made, with no separate step to apply them.
// Each setter copies its own widget into the selected record and does nothing when a folder or
// nothing is selected.
void TfrmFTP::SiteFieldEdited(SiteField field) {
    switch (field) {
    case SiteField::Name: SetSiteName(); break;
    case SiteField::Description: SetSiteDescription(); break;
    case SiteField::Address: SetSiteAddress(); break;
    case SiteField::DefaultDir: SetSiteDefaultDir(); break;
    case SiteField::UserName: SetSiteUserName(); break;
    case SiteField::Password: SetSitePassword(); break;
    case SiteField::Anonymous: SetSiteAnonymous(); break;
    case SiteField::Passive: SetSitePassiveMode(); break;
    }
}

void TfrmFTP::SetSiteName() {
    TMyData* record = SiteManager->SelectedRecord();
    if (!record) return;
    record->SiteName = Text(SiteManager->SiteName);
    // The name is also the node's caption, so both change together; a record was found, so there
    // is a selected node.
    SiteManager->Selected()->setText(0, SiteManager->SiteName->text());
}

void TfrmFTP::SetSiteDescription() {
    if (TMyData* record = SiteManager->SelectedRecord()) {
        // Only the plain text is stored; any formatting in the editor is lost.
        record->Description = SiteManager->Description->toPlainText().toStdString();
    }
}

void TfrmFTP::SetSiteAddress() {
    // Stored as typed: a port in the address is refused only when connecting.
    if (TMyData* record = SiteManager->SelectedRecord()) record->SiteAddress = Text(SiteManager->SiteAddress);
}

void TfrmFTP::SetSiteDefaultDir() {
    // The same record field is written by browsing when this site is the connected one, so the
    // later of the two stands.
    if (TMyData* record = SiteManager->SelectedRecord()) record->DefaultDir = Text(SiteManager->DefaultDir);
}

void TfrmFTP::SetSiteUserName() {
    if (TMyData* record = SiteManager->SelectedRecord()) record->UserName = Text(SiteManager->Username);
}

void TfrmFTP::SetSitePassword() {
    if (TMyData* record = SiteManager->SelectedRecord()) record->Password = Text(SiteManager->Password);
}

void TfrmFTP::SetSiteAnonymous() {
    if (TMyData* record = SiteManager->SelectedRecord()) {
        // Only the flag changes; the user name and password in the record stay as they were.
        record->Anonymous = SiteManager->Anonymous->isChecked();
    }
}

void TfrmFTP::SetSitePassiveMode() {
    if (TMyData* record = SiteManager->SelectedRecord()) {
        record->PassiveMode = SiteManager->PassiveMode->isChecked();
    }
}

} // namespace qm::marlgate
