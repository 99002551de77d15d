/*
 * Builds the site manager window and keeps the site tree and the edits in step. When the current
 * node changes, ShowSite fills the edits from that node's record. In the other direction an edit
 * is only announced as FieldEdited, and nothing here writes it into the record; a wish to connect
 * is likewise only signalled. Whether a node is a folder or a site goes by its icon index, which
 * adding, deleting and counting consult. Nodes and SetNodes turn the tree into a flat list with
 * levels and back.
 */
#include "ftp/marlgate/ui/FrmProperties.h"

#include "common/RzBmpButton1.h"
#include "common/SkinForm.h"
#include "ftp/marlgate/ui/Headers.h"
#include "ftp/marlgate/ui/SystemImages.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QSplitter>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qm::marlgate {

namespace {

TRzBmpButton1* MakeButton(const QString& caption, QWidget* parent) {
    auto* button = new TRzBmpButton1(parent);
    button->setText(caption);
    button->SetButtonBorder(TButtonBorder::bbSingle);
    return button;
}

// A pane's layout: its header, then a row of its buttons.
QVBoxLayout* PaneLayout(QWidget* pane, const QString& title,
                        std::initializer_list<TRzBmpButton1*> buttons) {
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(MakeHeader(title, pane));
    auto* row = new QHBoxLayout;
    for (auto* button : buttons) row->addWidget(button);
    // The stretch takes up the spare width, so the buttons stay together at the left.
    row->addStretch();
    layout->addLayout(row);
    return layout;
}

// Reads the bytes as UTF-8, the same form toStdString gives when captions go into records and
// lists.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Every item below `item`, in node order, after it.
void CollectSubtree(QTreeWidgetItem* item, std::vector<QTreeWidgetItem*>& out) {
    // The item goes in before its children, so a parent always precedes its subtree; SetNodes and
    // DeleteClick rely on this order.
    out.push_back(item);
    for (int i = 0; i < item->childCount(); ++i) CollectSubtree(item->child(i), out);
}

// A root holding folder A with site 1, and after it site 2, gives root, A, 1, 2.
std::vector<QTreeWidgetItem*> NodeOrder(const QTreeWidget* tree) {
    std::vector<QTreeWidgetItem*> items;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) CollectSubtree(tree->topLevelItem(i), items);
    return items;
}

// The sites in and below the folder `node`.
int SitesIn(const QTreeWidgetItem* node) {
    int sites = 0;
    for (int i = 0; i < node->childCount(); ++i) {
        const auto* child = static_cast<const SiteItem*>(node->child(i));
        // A folder adds what it holds but not itself: a folder with two sites and an empty
        // subfolder counts 2. The cast needs nodes that are SiteItems, as AddChild makes them.
        sites += child->imageIndex == IconIndex::GetFolderIconIndex() ? SitesIn(child) : 1;
    }
    return sites;
}

// Counts the parents above the item: 0 for a root, 2 for a site in a folder under the root.
int LevelOf(const QTreeWidgetItem* item) {
    int level = 0;
    for (auto* p = item->parent(); p; p = p->parent()) ++level;
    return level;
}

} // namespace

TfrmProperties::TfrmProperties(SystemImages& images, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint), images_(images) {
    setObjectName("frmProperties");
    // Both handlers ask for windowTitle() when they run, so they show the title set further down.
    Confirm = [this](const QString& text) {
        return QMessageBox::question(this, windowTitle(), text, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    };
    Tell = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
    setWindowTitle("Properties");
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(MakeSitesPane());
    split->addWidget(MakePropertiesPane());
    // Extra width goes to the properties pane when the window grows; the sites pane keeps its own.
    split->setStretchFactor(1, 1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);
    resize(560, 360);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The size must be set before this, as rect() is the window's own area. With 560 x 360 its
        // center is (279, 179); on a free area of 1920 x 1040 at the origin, centered at (959,
        // 519), the window moves to (680, 340).
        move(screen->availableGeometry().center() - rect().center());
    }
    ApplySkin(this);
}

QWidget* TfrmProperties::MakeSitesPane() {
    auto* pane = new QWidget(this);
    btnNewSite = MakeButton("&New site", pane);
    btnNewFolder = MakeButton("&New Folder", pane);
    btnDelete = MakeButton("&Delete", pane);
    QVBoxLayout* layout = PaneLayout(pane, " Sites", {btnNewSite, btnNewFolder, btnDelete});
    TreeView1 = new QTreeWidget(pane);
    TreeView1->setObjectName("TreeView1");
    TreeView1->setHeaderHidden(true);
    layout->addWidget(TreeView1);

    connect(btnNewSite, &QAbstractButton::clicked, this, &TfrmProperties::NewSiteClick);
    connect(btnNewFolder, &QAbstractButton::clicked, this, &TfrmProperties::NewFolderClick);
    connect(btnDelete, &QAbstractButton::clicked, this, &TfrmProperties::DeleteClick);
    // A double click asks to connect just as btnConnect does, on a folder as well as on a site.
    // The signal carries no node, so a receiver has to take it from Selected.
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this] { emit ConnectRequested(); });
    // However the selection moves (click, keys, New site, Delete), the edits show the
    // selected node, so that what is typed goes to the node on show.
    connect(TreeView1, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current) { ShowSite(current); });
    return pane;
}

QWidget* TfrmProperties::MakePropertiesPane() {
    auto* pane = new QWidget(this);
    btnConnect = MakeButton("&Connect", pane);
    btnClose = MakeButton("&Close", pane);
    QVBoxLayout* layout = PaneLayout(pane, " Properties", {btnConnect, btnClose});

    auto* form = new QFormLayout;
    SiteName = new QLineEdit(pane);
    Description = new QTextEdit(pane);
    // Pasted text loses its formatting, as the record keeps the description as a plain string.
    Description->setAcceptRichText(false);
    Description->setMaximumHeight(60);
    SiteAddress = new QLineEdit(pane);
    DefaultDir = new QLineEdit(pane);
    Username = new QLineEdit(pane);
    Password = new QLineEdit(pane);
    Password->setEchoMode(QLineEdit::Password);
    BaseDir = new QLineEdit(pane);
    BaseDir->hide();
    form->addRow("Site name", SiteName);
    form->addRow("Description", Description);
    form->addRow("Site Address", SiteAddress);
    form->addRow("Default Directory", DefaultDir);
    form->addRow("User name", Username);
    form->addRow("Password", Password);
    layout->addLayout(form);
    PassiveMode = new QCheckBox("PASV Mode", pane);
    Anonymous = new QCheckBox("Log in as Anonymous", pane);
    layout->addWidget(PassiveMode);
    layout->addWidget(Anonymous);
    layout->addStretch();

    SiteName->setObjectName("SiteName");
    Description->setObjectName("Description");
    SiteAddress->setObjectName("SiteAddress");
    DefaultDir->setObjectName("DefaultDir");
    Username->setObjectName("Username");
    Password->setObjectName("Password");
    PassiveMode->setObjectName("PassiveMode");
    Anonymous->setObjectName("Anonymous");

    // textEdited fires for the user's typing but not for setText, so ShowSite can fill these edits
    // unnoticed; clicked does the same for the check boxes against setChecked.
    const auto edited = [this](QLineEdit* edit, SiteField field) {
        connect(edit, &QLineEdit::textEdited, this, [this, field] { Edited(field); });
    };
    edited(SiteName, SiteField::Name);
    edited(SiteAddress, SiteField::Address);
    edited(DefaultDir, SiteField::DefaultDir);
    edited(Username, SiteField::UserName);
    edited(Password, SiteField::Password);
    // QTextEdit has no signal for the user's typing alone: textChanged also fires on setPlainText,
    // which is why Edited looks at showing_.
    connect(Description, &QTextEdit::textChanged, this, [this] { Edited(SiteField::Description); });
    connect(PassiveMode, &QCheckBox::clicked, this, [this] { Edited(SiteField::Passive); });
    connect(Anonymous, &QCheckBox::clicked, this, [this] { Edited(SiteField::Anonymous); });
    connect(btnConnect, &QAbstractButton::clicked, this, &TfrmProperties::ConnectRequested);
    connect(btnClose, &QAbstractButton::clicked, this, &QWidget::close);
    return pane;
}

// Without the flag, merely selecting a node would be reported as an edit of its description.
void TfrmProperties::Edited(SiteField field) {
    if (!showing_) emit FieldEdited(field);
}

// A node without a record, or none, shows empty fields: nothing of the node shown
// before stays.
void TfrmProperties::ShowSite(QTreeWidgetItem* node) {
    const auto* site = static_cast<SiteItem*>(node);
    const TMyData r = site && site->record ? *site->record : TMyData();
    showing_ = true;
    // The name comes from the caption and not from the record, so a root without a record still
    // shows its name.
    SiteName->setText(node ? node->text(0) : QString());
    Description->setPlainText(Q(r.Description));
    SiteAddress->setText(Q(r.SiteAddress));
    DefaultDir->setText(Q(r.DefaultDir));
    Username->setText(Q(r.UserName));
    Password->setText(Q(r.Password));
    PassiveMode->setChecked(r.PassiveMode);
    Anonymous->setChecked(r.Anonymous);
    showing_ = false;
}

// The new node belongs to its parent, or to the tree when `parent` is null, and is deleted with
// it. It has no record yet: the callers that need one set it afterwards.
SiteItem* TfrmProperties::AddChild(QTreeWidgetItem* parent, const QString& text, int imageIndex) {
    auto* node = new SiteItem;
    node->setText(0, text);
    SetImage(node, imageIndex);
    if (parent) {
        parent->addChild(node);
    } else {
        TreeView1->addTopLevelItem(node);
    }
    return node;
}

SiteItem* TfrmProperties::AddSite(QTreeWidgetItem* parent, const QString& text) {
    SiteItem* node =
        AddChild(parent, text, IconIndex::GetSpecialFolderIconIndex(SpecialFolder::Drives));
    // The record starts with the same name as the caption.
    node->record = NewSiteRecord(text.toStdString());
    return node;
}

SiteItem* TfrmProperties::AddSiteFolder(QTreeWidgetItem* parent, const QString& text) {
    SiteItem* node = AddChild(parent, text, IconIndex::GetFolderIconIndex());
    node->record = NewFolderRecord(text.toStdString());
    return node;
}

SiteItem* TfrmProperties::AddRoot(const QString& text, int imageIndex) {
    return AddChild(nullptr, text, imageIndex);
}

// Replaces the whole record by a copy of `fields`, except for the name: the node's caption wins,
// so that the tree and the record agree whatever name `fields` brings.
void TfrmProperties::AttachSiteRecord(SiteItem* node, const TMyData& fields) {
    node->record = fields;
    node->record->SiteName = node->text(0).toStdString();
}

// The index is more than a picture: SitesIn and AcceptsChildren tell a folder from a site by it,
// so a change here can change what the node counts as. Index and icon are set together to keep
// them matched.
void TfrmProperties::SetImage(SiteItem* node, int imageIndex) {
    node->imageIndex = imageIndex;
    node->setIcon(0, images_.Icon(imageIndex));
}

// A node without a parent is a root and accepts children whatever its icon; below the root only
// the folder icon does. Null accepts nothing.
bool TfrmProperties::AcceptsChildren(const SiteItem* node) const {
    return node && (!node->parent() || node->imageIndex == IconIndex::GetFolderIconIndex());
}

SiteItem* TfrmProperties::ParentForNew(const QString& what) {
    if (TreeView1->topLevelItemCount() == 0) {
        // The new root is made current at once, so Selected below finds it and the first site or
        // folder can be added without a message.
        TreeView1->setCurrentItem(AddRoot("FTP Sites", IconIndex::GetFolderIconIndex()));
    }
    SiteItem* selected = Selected();
    // Callers get either a node that accepts children or null, and on null the user has been told
    // why, so they just return.
    if (AcceptsChildren(selected)) return selected;
    Tell(selected ? "A " + what + " goes into the root or a folder, not into a site: select the root or a folder first."
                  : "Select the root or a folder to add the " + what + " to.");
    return nullptr;
}

void TfrmProperties::NewSiteClick() {
    SiteItem* selected = ParentForNew("site");
    if (!selected) return;
    SiteItem* site = AddSite(selected, "New Site");
    // AddSite has already set the record, so the currentItemChanged signal sent from here fills
    // the edits with the new site's fields.
    TreeView1->setCurrentItem(site);
    TreeView1->setFocus();
    site->setExpanded(true);
    selected->setExpanded(true);
}

void TfrmProperties::NewFolderClick() {
    SiteItem* selected = ParentForNew("folder");
    if (!selected) return;
    // The selection stays on the parent, so a second click adds another folder beside this one and
    // not inside it.
    AddSiteFolder(selected, "New Folder");
    selected->setExpanded(true);
}

QString TfrmProperties::DeleteQuestion(const SiteItem* node) const {
    // What accepts no children is a site, which is always asked about.
    if (!AcceptsChildren(node)) return "Delete the site \"" + node->text(0) + "\"?";
    const int sites = SitesIn(node);
    if (sites == 0) return {};
    // One site gives "with the 1 site in it?", three give "with the 3 sites in it?". Sites in
    // subfolders are counted too.
    return "Delete the folder \"" + node->text(0) + "\" with the " + QString::number(sites) + " site" +
           (sites == 1 ? "" : "s") + " in it?";
}

void TfrmProperties::DeleteClick() {
    SiteItem* selected = Selected();
    if (!selected) return;
    if (!selected->parent()) {
        Tell("The root of the site tree is never deleted: select a site or a folder to delete.");
        return;
    }
    // An empty question skips Confirm, so a folder without sites goes at once, along with any
    // empty subfolders.
    if (const QString question = DeleteQuestion(selected); !question.isEmpty() && !Confirm(question)) return;
    // The order has to be taken while the node is still in the tree. After the delete, the entries
    // for it and its subtree dangle, but `before` stands ahead of them and stays valid.
    const auto order = NodeOrder(TreeView1);
    const auto at = std::find(order.begin(), order.end(), selected);
    // The node above in node order takes the selection: the parent for a first child, otherwise
    // the last node of the preceding sibling's subtree.
    QTreeWidgetItem* before = at == order.begin() ? nullptr : *(at - 1);
    // Deleting the item takes it out of the tree and deletes its children with it.
    delete selected;
    if (before) TreeView1->setCurrentItem(before);
}

SiteItem* TfrmProperties::Selected() const {
    return static_cast<SiteItem*>(TreeView1->currentItem());
}

// The pointer leads into the node itself, so writing through it changes the tree's data. It must
// not be kept past a DeleteClick, Clear or SetNodes that deletes the node.
TMyData* TfrmProperties::SelectedRecord() const {
    SiteItem* node = Selected();
    return node && node->record ? &*node->record : nullptr;
}

std::vector<SiteNode> TfrmProperties::Nodes() const {
    std::vector<SiteNode> nodes;
    for (QTreeWidgetItem* item : NodeOrder(TreeView1)) {
        const auto* site = static_cast<SiteItem*>(item);
        SiteNode node;
        node.level = LevelOf(item);
        node.text = item->text(0).toStdString();
        node.imageIndex = site->imageIndex;
        // The list has no notion of a missing record: a node without one gets a default TMyData.
        node.record = site->record.value_or(TMyData());
        nodes.push_back(std::move(node));
    }
    return nodes;
}

void TfrmProperties::SetNodes(const std::vector<SiteNode>& nodes) {
    Clear();
    std::vector<SiteItem*> parents; // the last node of each level
    for (const SiteNode& node : nodes) {
        const auto level = static_cast<std::size_t>(node.level);
        // Cutting the list to `level` entries leaves the new node's parent last. With levels 0, 1,
        // 2, 1 the fourth node cuts it to the root alone and becomes the root's second child. A
        // node may thus be at most one level deeper than the one before it.
        parents.resize(level);
        SiteItem* item = AddChild(level == 0 ? nullptr : parents.back(), Q(node.text), node.imageIndex);
        item->record = node.record;
        parents.push_back(item);
    }
}

// Deletes the nodes themselves, so SiteItem and record pointers obtained earlier are no longer
// valid.
void TfrmProperties::Clear() { TreeView1->clear(); }

} // namespace qm::marlgate
