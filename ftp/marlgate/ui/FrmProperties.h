#pragma once
// The site manager: a stay-on-top window with the tree of sites grouped in folders
// and the edits of the selected node's record.
#include "ftp/marlgate/SiteFiles.h"
#include "ftp/marlgate/SiteRecord.h"

#include <QTreeWidgetItem>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QLineEdit;
class QTextEdit;
class QTreeWidget;

namespace qm {
class TRzBmpButton1;
}

namespace qm::marlgate {

class SystemImages;

// A node of the site tree with its icon index and record.
class SiteItem : public QTreeWidgetItem {
public:
    int imageIndex = IconIndex::kDrives;
    std::optional<TMyData> record;
};

// The edit whose change the main window writes into the selected record.
enum class SiteField { Name, Description, Address, DefaultDir, UserName, Password, Anonymous, Passive };

class TfrmProperties : public QWidget {
    Q_OBJECT
public:
    TfrmProperties(SystemImages& images, QWidget* owner);

    void ShowSite(QTreeWidgetItem* node);
    SiteItem* AddSite(QTreeWidgetItem* parent, const QString& text);
    SiteItem* AddSiteFolder(QTreeWidgetItem* parent, const QString& text);
    // A root node (no parent) with an icon and no record.
    SiteItem* AddRoot(const QString& text, int imageIndex);
    void AttachSiteRecord(SiteItem* node, const TMyData& fields);
    void SetImage(SiteItem* node, int imageIndex);

    // Button actions, also run by the main window's Edit menu. New site and New Folder
    // add under the root or a folder and say so when a site is selected; Delete never
    // removes the root and asks before it removes a site or a folder holding sites.
    void NewSiteClick();
    void NewFolderClick();
    void DeleteClick();

    // A Yes/No question (true for Yes) and a message; message boxes unless replaced.
    std::function<bool(const QString& text)> Confirm;
    std::function<void(const QString& text)> Tell;

    SiteItem* Selected() const;
    // The selected node's record; null when nothing is selected or it has none.
    TMyData* SelectedRecord() const;

    // The tree in node order, and the tree made from such a list.
    std::vector<SiteNode> Nodes() const;
    void SetNodes(const std::vector<SiteNode>& nodes);
    void Clear();

    QTreeWidget* TreeView1;
    QLineEdit* SiteName;
    QTextEdit* Description;
    QLineEdit* SiteAddress;
    QLineEdit* DefaultDir;
    QLineEdit* Username;
    QLineEdit* Password;
    QLineEdit* BaseDir; // hidden, plays no part
    QCheckBox* PassiveMode;
    QCheckBox* Anonymous;
    TRzBmpButton1* btnNewSite;
    TRzBmpButton1* btnNewFolder;
    TRzBmpButton1* btnDelete;
    TRzBmpButton1* btnConnect;
    TRzBmpButton1* btnClose;

signals:
    void ConnectRequested();
    void FieldEdited(SiteField field);

private:
    QWidget* MakeSitesPane();
    QWidget* MakePropertiesPane();
    SiteItem* AddChild(QTreeWidgetItem* parent, const QString& text, int imageIndex);
    bool AcceptsChildren(const SiteItem* node) const;
    // The selected node that New site or New Folder adds to: the root made first when
    // the tree is empty; null, after saying why, when a site is selected.
    SiteItem* ParentForNew(const QString& what);
    // The question before `node` is deleted; empty when it holds no site.
    QString DeleteQuestion(const SiteItem* node) const;
    void Edited(SiteField field);

    SystemImages& images_;
    bool showing_ = false; // ShowSite is filling the edits
};

} // namespace qm::marlgate
