/*
 * The main window builds menus, a toolbar, the explorer tree, the item list with the status panel
 * under it, a status bar and a tray icon, then loads every monitor item. The items live in
 * MonitorItems; itemModel_ rows point at them, and itemProxy_ sorts and filters what VSTItemList
 * shows. The status panel shows the focused item's statistics and history and is rebuilt when
 * focus moves to another item. Adding, editing and deleting write ItemStore at once and refresh
 * the explorer's server list. Item status and local-network callbacks go through QPointer-guarded
 * closures, so they do nothing once the window is gone.
 */
#include "UnitMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "Images.h"
#include "ItemListModel.h"
#include "ItemListProxy.h"
#include "ItemListView.h"
#include "ItemText.h"
#include "MessageBoxes.h"
#include "OwnerThread.h"
#include "TextUtils.h"
#include "ConfigTransfer.h"
#include "UnitContact.h"
#include "UnitEditItem.h"
#include "UnitExplorer.h"
#include "UnitHistory.h"
#include "UnitLocalChecker.h"
#include "UnitMailTemplate.h"
#include "UnitNotification.h"
#include "UnitOption.h"
#include "UnitPanelStatusV2.h"
#include "UnitPublicFunctions.h"
#include "UnitRegularMail.h"
#include "UnitTMailTemplate.h"

namespace {

// Set as the "tag" property of SBSetLocal and compared in its click handler, so that click opens
// Options on the connection page.
constexpr int kSetLocalTag = 98;

// An image of -1 leaves the action without an icon, and an empty tooltip leaves Qt's default.
QAction* NewAction(QObject* parent, const QString& caption, int image = -1, const QString& toolTip = QString()) {
  auto* action = new QAction(caption, parent);
  if (image >= 0) action->setIcon(Images::ToolBar(image));
  if (!toolTip.isEmpty()) action->setToolTip(toolTip);
  return action;
}

void ShowMailTemplates(QWidget* parent) {
  TfrmMailTemplate dialog(parent);
  dialog.exec();
}

// The error_code overload means a log that is missing or cannot be removed is ignored instead of
// throwing.
void DeleteLogFile(const std::string& itemName) {
  std::error_code ec;
  std::filesystem::remove(GetLogFileName(itemName), ec);
}

}  // namespace

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent) {
  // Tray checks and program exit go through these members rather than calling Qt directly.
  TrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
  TerminateApplication = [] { QCoreApplication::exit(0); };
  setWindowIcon(Images::Application());
  itemModel_ = new TItemListModel(this);
  itemProxy_ = new TItemListProxy(itemModel_, this);
  CreateActions();
  CreateMenus();
  CreateToolBar();
  CreatePanels();
  CreateStatusBar();
  CreateTray();
  // The menu bar's height is added so the area below it keeps 586 pixels.
  resize(805, 586 + menuBar()->sizeHint().height());

  // FormCreate.
  FillMailVariables();
  InstallNotificator();
  // The regular mail object is created only when an owner thread is available.
  if (TOwnerThread* owner = GetOwnerThread()) regularMail_ = std::make_unique<TRegularMail>(*owner);
  const TItemEvents events = ItemEvents();
  // Each loaded item receives the guarded status handler from ItemEvents.
  LoadAllItems(MonitorItems, &events);
  SetupLocalNetCheck();
  FillItemList();
  ReplaceStatusPanel();
  Explorer = new TVSTExplorer(PanelExplorer);
  PanelExplorer->layout()->addWidget(Explorer);
  Explorer->OnFocusChanged = [this](const TExplorerNodeData* node) { ExplorerFocusChanged(node); };
  setWindowTitle(QString::fromLatin1(kApplicationTitle));
  // RefreshServerList skips the explorer while it is null, so the server names are filled in only
  // now that it exists.
  RefreshServerList();
  CoolTrayIcon1->setToolTip(QString::fromLatin1(kApplicationTitle));
  CoolTrayIcon1->show();
}

TfrmMain::~TfrmMain() {
  // The checker goes first, before the labels its state callback updates. The model is detached so
  // the view never reads rows whose items are already gone.
  LocalNetChecker.reset();
  // The rows refer to the items, which go with MonitorItems before the view.
  VSTItemList->setModel(nullptr);
}

std::function<void(TbaseMonitorItem*)> TfrmMain::StatusHandler() {
  // Status calls run on the GUI thread; a call that arrives after the
  // window is gone finds nobody to tell.
  QPointer<TfrmMain> self(this);
  return [self](TbaseMonitorItem* item) {
    if (self) self->ItemStatusChanged(item);
  };
}

// Only the status callback is set; the second member stays null.
TItemEvents TfrmMain::ItemEvents() { return TItemEvents{StatusHandler(), nullptr}; }

void TfrmMain::CreateActions() {
  tbEdit = NewAction(this, QStringLiteral("编辑"), 1, QStringLiteral("编辑监测项目"));
  tbDelete = NewAction(this, QStringLiteral("删除"), 3, QStringLiteral("删除选定监测项目"));
  tbStart = NewAction(this, QStringLiteral("开始"), 8, QStringLiteral("开始监测"));
  tbStop = NewAction(this, QStringLiteral("停止"), 9, QStringLiteral("停止监测"));
  tbReport = NewAction(this, QStringLiteral("报告"), 6, QStringLiteral("报告& 历史"));
  tbOptions = NewAction(this, QStringLiteral("选项"), 10, QStringLiteral("选项"));
  tbHelp = NewAction(this, QStringLiteral("帮助"), 4, QStringLiteral("帮助"));
  connect(tbEdit, &QAction::triggered, this, &TfrmMain::editSelectedItem);
  connect(tbDelete, &QAction::triggered, this, &TfrmMain::delSelectedItem);
  connect(tbStart, &QAction::triggered, this, &TfrmMain::startSelected);
  connect(tbStop, &QAction::triggered, this, &TfrmMain::stopSelected);
  connect(tbReport, &QAction::triggered, this, &TfrmMain::tbReportClick);
  connect(tbOptions, &QAction::triggered, this, [this] { miOptionsClick(); });
  connect(tbHelp, &QAction::triggered, this, &TfrmMain::miHelp2Click);
}

// One entry for each service type from 0 to 7, named by ServiceTypeName; each entry starts
// NewItemOfType with its type. The main menu, the toolbar drop-down and the context menu each get
// their own copy.
QMenu* TfrmMain::CreateAddNewMenu(const QString& caption, QWidget* parent) {
  auto* menu = new QMenu(caption, parent);
  for (uint8_t type = 0; type < 8; ++type)
    connect(menu->addAction(ServiceTypeName(type)), &QAction::triggered, this, [this, type] { NewItemOfType(type); });
  return menu;
}

void TfrmMain::CreateMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
  miImportConfiguration = file->addAction(QStringLiteral("&导入配置..."));
  miExportConfiguration = file->addAction(QStringLiteral("&导出配置..."));
  file->addSeparator();
  Exit1 = file->addAction(QStringLiteral("退出(&x)"));
  connect(miImportConfiguration, &QAction::triggered, this, &TfrmMain::importConfiguration);
  connect(miExportConfiguration, &QAction::triggered, this, &TfrmMain::exportConfiguration);
  connect(Exit1, &QAction::triggered, this, &TfrmMain::Exit1Click);

  QMenu* items = menuBar()->addMenu(QStringLiteral("监控项目(&M)"));
  miNew = CreateAddNewMenu(QStringLiteral("新建(&N)"), items);
  items->addMenu(miNew);
  miEdit = items->addAction(QStringLiteral("编辑(&E)"));
  miEdit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  miDel = items->addAction(QStringLiteral("删除(&D)"));
  miDel->setShortcut(QKeySequence(Qt::Key_Delete));
  connect(miEdit, &QAction::triggered, this, &TfrmMain::editSelectedItem);
  connect(miDel, &QAction::triggered, this, &TfrmMain::delSelectedItem);

  QMenu* monitor = menuBar()->addMenu(QStringLiteral("监测(&O)"));
  miStartAll = monitor->addAction(QStringLiteral("全部开始"));
  miStopAll = monitor->addAction(QStringLiteral("全部停止"));
  monitor->addSeparator();
  miStartSelected = monitor->addAction(QStringLiteral("开始选定"));
  miStopSelected = monitor->addAction(QStringLiteral("停止选定"));
  connect(miStartAll, &QAction::triggered, this, &TfrmMain::miStartAllClick);
  connect(miStopAll, &QAction::triggered, this, &TfrmMain::miStopAllClick);
  connect(miStartSelected, &QAction::triggered, this, &TfrmMain::startSelected);
  connect(miStopSelected, &QAction::triggered, this, &TfrmMain::stopSelected);

  QMenu* history = menuBar()->addMenu(QStringLiteral("历史/报告(&R)"));
  miHistory = history->addAction(QStringLiteral("历史/报告(&H)"));
  connect(miHistory, &QAction::triggered, this, &TfrmMain::tbReportClick);

  QMenu* tools = menuBar()->addMenu(QStringLiteral("工具(&T)"));
  miOptions = tools->addAction(QStringLiteral("选项"));
  NotificationEmailTemplateEditor1 = tools->addAction(QStringLiteral("电子邮件通知模板"));
  connect(miOptions, &QAction::triggered, this, [this] { miOptionsClick(); });
  connect(NotificationEmailTemplateEditor1, &QAction::triggered, this,
          &TfrmMain::NotificationEmailTemplateEditor1Click);

  QMenu* help = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
  miHelp2 = help->addAction(QStringLiteral("帮助"));
  miHelp2->setShortcut(QKeySequence(Qt::Key_F1));
  miContactus = help->addAction(QStringLiteral("联系我们(&C)..."));
  connect(miHelp2, &QAction::triggered, this, &TfrmMain::miHelp2Click);
  connect(miContactus, &QAction::triggered, this, &TfrmMain::miContactusClick);

  // The drop-down of the toolbar's New button has no caption; tbNewClick places it.
  popupMenuAddNew = CreateAddNewMenu(QString(), this);

  PopupMenuMonitorItem = new QMenu(this);
  New1 = CreateAddNewMenu(QStringLiteral("添加"), PopupMenuMonitorItem);
  PopupMenuMonitorItem->addMenu(New1);
  Edit1 = PopupMenuMonitorItem->addAction(QStringLiteral("编辑"));
  Delete1 = PopupMenuMonitorItem->addAction(QStringLiteral("删除"));
  // Shown in the menu; the window-wide Del of the main menu does the work.
  Delete1->setShortcut(QKeySequence(Qt::Key_Delete));
  Delete1->setShortcutContext(Qt::WidgetShortcut);
  PopupMenuMonitorItem->addSeparator();
  Start1 = PopupMenuMonitorItem->addAction(QStringLiteral("开始"));
  Stop1 = PopupMenuMonitorItem->addAction(QStringLiteral("停止"));
  PopupMenuMonitorItem->addSeparator();
  HistoryReport1 = PopupMenuMonitorItem->addAction(QStringLiteral("历史/报告"));
  PopupMenuMonitorItem->addSeparator();
  ShowAllMonitoringItems1 = PopupMenuMonitorItem->addAction(QStringLiteral("显示所有监测项目"));
  connect(Edit1, &QAction::triggered, this, &TfrmMain::editSelectedItem);
  connect(Delete1, &QAction::triggered, this, &TfrmMain::delSelectedItem);
  connect(Start1, &QAction::triggered, this, &TfrmMain::startSelected);
  connect(Stop1, &QAction::triggered, this, &TfrmMain::stopSelected);
  connect(HistoryReport1, &QAction::triggered, this, &TfrmMain::tbReportClick);
  connect(ShowAllMonitoringItems1, &QAction::triggered, this, &TfrmMain::ShowAllMonitoringItems1Click);
}

void TfrmMain::CreateToolBar() {
  ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
  ToolBar1->setMovable(false);
  ToolBar1->setFloatable(false);
  ToolBar1->setIconSize(QSize(24, 24));
  ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
  // Hides the toolbar's own toggle, so it cannot be switched off from the context menu.
  ToolBar1->toggleViewAction()->setVisible(false);

  tbNew = new QToolButton;
  tbNew->setText(QStringLiteral("添加"));
  tbNew->setToolTip(QStringLiteral("添加新的监测项目"));
  tbNew->setIcon(Images::ToolBar(2));
  tbNew->setMenu(popupMenuAddNew);
  // Clicking the button's body runs tbNewClick, which pops the same menu at a computed spot; the
  // arrow opens it where Qt places it.
  tbNew->setPopupMode(QToolButton::MenuButtonPopup);
  tbNew->setAutoRaise(true);
  tbNew->setIconSize(QSize(24, 24));
  // The extra 12 pixels make room for the menu arrow beside the 45-pixel button width the other
  // buttons get.
  tbNew->setFixedSize(45 + 12, 36);
  connect(tbNew, &QToolButton::clicked, this, &TfrmMain::tbNewClick);
  ToolBar1->addWidget(tbNew);

  auto add = [this](QAction* action) {
    ToolBar1->addAction(action);
    // widgetForAction returns the button Qt created for the action; only that button is resized.
    if (QWidget* button = ToolBar1->widgetForAction(action)) button->setFixedSize(45, 36);
  };
  add(tbEdit);
  add(tbDelete);
  ToolBar1->addSeparator();
  add(tbStart);
  add(tbStop);
  ToolBar1->addSeparator();
  add(tbReport);
  ToolBar1->addSeparator();
  add(tbOptions);
  add(tbHelp);
}

void TfrmMain::CreatePanels() {
  Splitter1 = new QSplitter(Qt::Horizontal);
  PanelExplorer = new QWidget;
  auto* explorerLayout = new QVBoxLayout(PanelExplorer);
  explorerLayout->setContentsMargins(0, 0, 0, 0);

  PanelMain = new QWidget;
  Splitter2 = new QSplitter(Qt::Vertical, PanelMain);
  Splitter2->setHandleWidth(3);
  Splitter2->setChildrenCollapsible(false);
  VSTItemList = new TItemListView;
  VSTItemList->SetListModel(itemProxy_);
  PanelChart = new QWidget;
  auto* chartLayout = new QVBoxLayout(PanelChart);
  chartLayout->setContentsMargins(1, 1, 1, 1);
  PanelChart->setObjectName(QStringLiteral("PanelChart"));
  PanelChart->setStyleSheet(QStringLiteral("#PanelChart { border: 1px solid palette(mid); }"));
  Splitter2->addWidget(VSTItemList);
  Splitter2->addWidget(PanelChart);
  // When the window grows, the list takes the extra space and the chart panel keeps its height.
  Splitter2->setStretchFactor(0, 1);
  Splitter2->setStretchFactor(1, 0);
  Splitter2->setSizes({250, 263});
  auto* mainLayout = new QVBoxLayout(PanelMain);
  mainLayout->setContentsMargins(0, 0, 0, 0);
  mainLayout->addWidget(Splitter2);

  Splitter1->addWidget(PanelExplorer);
  Splitter1->addWidget(PanelMain);
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  Splitter1->setSizes({161, 644});
  setCentralWidget(Splitter1);

  // The sort arrow shows the creation-time order of a fresh list.
  itemProxy_->sort(TItemListModel::ColCreateTime, Qt::AscendingOrder);
  VSTItemList->header()->setSortIndicator(TItemListModel::ColCreateTime, Qt::AscendingOrder);
  connect(VSTItemList->header(), &QHeaderView::sectionClicked, this, &TfrmMain::VSTItemListHeaderClick);
  connect(VSTItemList->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
    // Focus changes made inside WithoutFocusTracking are ignored here; that method makes a single
    // update when it ends.
    if (focusTrackingPaused_ == 0) VSTItemListFocusChanged();
  });
  connect(VSTItemList, &QTreeView::doubleClicked, this, [this] { editSelectedItem(); });
  connect(VSTItemList, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { PopupMenuMonitorItem->popup(VSTItemList->viewport()->mapToGlobal(pos)); });
}

void TfrmMain::CreateStatusBar() {
  BottomStatusBar = statusBar();
  BottomStatusBar->setSizeGripEnabled(true);
  auto* panelOne = new QWidget;
  panelOne->setFixedSize(400, 22);
  auto* panelTwo = new QWidget;
  panelTwo->setFixedSize(50, 22);
  BottomStatusBar->addWidget(panelOne);
  BottomStatusBar->addWidget(panelTwo);

  // The three connection icons sit on the same spot, all hidden; LocalNetStateChanged shows at
  // most one of them.
  auto picture = [panelOne](const QIcon& icon) {
    auto* label = new QLabel(panelOne);
    label->setPixmap(icon.pixmap(17, 17));
    label->setGeometry(2, 3, 17, 17);
    label->hide();
    return label;
  };
  ImgOnline = picture(Images::ConnectionOnline());
  ImgOffLine = picture(Images::ConnectionOffline());
  ImgUnKnow = picture(Images::ConnectionUnknown());
  LabelLocalNet = new QLabel(panelOne);
  LabelLocalNet->move(20, 4);
  SBSetLocal = new QToolButton(panelOne);
  SBSetLocal->setText(QStringLiteral("设置..."));
  SBSetLocal->setAutoRaise(true);
  SBSetLocal->setCursor(Qt::PointingHandCursor);
  SBSetLocal->setProperty("tag", kSetLocalTag);
  SBSetLocal->setFont(QFont(QStringLiteral("Arial"), 8));
  SBSetLocal->setStyleSheet(QStringLiteral("QToolButton { color: blue; border: none; }"));
  // Puts the button against the right edge of the 400-pixel panel.
  SBSetLocal->setGeometry(panelOne->width() - 45, 3, 45, 15);
  connect(SBSetLocal, &QToolButton::clicked, this,
          [this] { miOptionsClick(SBSetLocal->property("tag").toInt() == kSetLocalTag); });
}

void TfrmMain::CreateTray() {
  PopupMenuTray = new QMenu(this);
  N11 = PopupMenuTray->addAction(QString::fromLatin1(kApplicationTitle));
  PopupMenuTray->addSeparator();
  N21 = PopupMenuTray->addAction(QStringLiteral("退出(&E)"));
  connect(N11, &QAction::triggered, this, &TfrmMain::N11Click);
  connect(N21, &QAction::triggered, this, &TfrmMain::Exit1Click);
  CoolTrayIcon1 = new QSystemTrayIcon(Images::Application(), this);
  CoolTrayIcon1->setContextMenu(PopupMenuTray);
  connect(CoolTrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // Only a plain click toggles the window; the tray's context menu is left to Qt.
    if (reason == QSystemTrayIcon::Trigger) CoolTrayIcon1Click();
  });
}

// The old panel is deleted and a new empty one is built. panelItem_ is reset, since the new panel
// shows no item until VSTItemListFocusChanged fills it.
void TfrmMain::ReplaceStatusPanel() {
  delete StatusPanel;
  StatusPanel = new TStatusPanelV2(PanelChart);
  PanelChart->layout()->addWidget(StatusPanel);
  panelItem_ = nullptr;
}

void TfrmMain::FillItemList() {
  // The proxy is resorted because the new rows arrive unsorted.
  itemModel_->AddItems(MonitorItems.Items);
  itemProxy_->Resort();
}

void TfrmMain::AddItemNode(TbaseMonitorItem* item) {
  itemModel_->AddItem(item);
  itemProxy_->Resort();
}

// Items come in model order, which includes rows the current filter hides.
std::vector<TbaseMonitorItem*> TfrmMain::ListedItems() const {
  std::vector<TbaseMonitorItem*> items;
  items.reserve(static_cast<size_t>(itemModel_->rowCount()));
  for (int row = 0; row < itemModel_->rowCount(); ++row) items.push_back(itemModel_->ItemAt(row));
  return items;
}

std::vector<TbaseMonitorItem*> TfrmMain::SelectedItems() const {
  QModelIndexList rows = VSTItemList->selectionModel()->selectedRows();
  // selectedRows follows the order rows were selected in, so it is sorted by view row. Selecting
  // row 3 and then row 1 yields the items of rows 1 and 3.
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  std::vector<TbaseMonitorItem*> items;
  for (const QModelIndex& index : rows) items.push_back(itemModel_->ItemAt(itemProxy_->mapToSource(index).row()));
  return items;
}

TbaseMonitorItem* TfrmMain::FocusedItem() const {
  const QModelIndex current = VSTItemList->currentIndex();
  if (!current.isValid()) return nullptr;
  return itemModel_->ItemAt(itemProxy_->mapToSource(current).row());
}

void TfrmMain::SelectAndFocusNode(TbaseMonitorItem* item) {
  const int sourceRow = itemModel_->RowOf(item);
  // An item that is not in the model, or that the filter hides, is left alone.
  if (sourceRow < 0) return;
  const QModelIndex index = itemProxy_->mapFromSource(itemModel_->index(sourceRow, 0));
  if (!index.isValid()) return;
  // ClearAndSelect with Rows leaves this row as the only selected row and also makes it current.
  VSTItemList->selectionModel()->setCurrentIndex(index,
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  VSTItemList->scrollTo(index);
  VSTItemList->setFocus();
}

// The counter lets calls nest. When ExplorerFocusChanged calls ShowAllItems, the count goes 1, 2,
// back to 1, and only the outer call reaching 0 checks focus. If change throws, the count is
// restored and the exception passes on without any update. At the end the panel is rebuilt only
// when the focused item differs from the one it shows.
void TfrmMain::WithoutFocusTracking(const std::function<void()>& change) {
  ++focusTrackingPaused_;
  try {
    change();
  } catch (...) {
    --focusTrackingPaused_;
    throw;
  }
  if (--focusTrackingPaused_ > 0) return;
  TbaseMonitorItem* focused = FocusedItem();
  if (focused && focused != panelItem_) VSTItemListFocusChanged();
}

// The comparison ignores ASCII case and covers every model row, including those the filter hides.
bool TfrmMain::ItemNameExists(const std::string& name) const {
  for (int row = 0; row < itemModel_->rowCount(); ++row)
    if (SameTextAscii(itemModel_->ItemAt(row)->Name, name)) return true;
  return false;
}

void TfrmMain::EditorFromItem(TbaseMonitorItem& item, TfrmEditItem& editor) { editor.ShowItem(item); }

// The new item gets the guarded status handler. The caller owns it until MonitorItems.Add.
TbaseMonitorItem* TfrmMain::ItemFromEditor(const TfrmEditItem& editor) {
  TbaseMonitorItem* item = editor.BuildItem();
  item->OnStatusChange = StatusHandler();
  return item;
}

void TfrmMain::NewItemOfType(uint8_t serviceType) {
  NewItem(serviceType);
  RefreshServerList();
}

// Cancelling leaves nothing behind. If an earlier step throws, the new item is deleted only when
// MonitorItems does not yet hold it; once added, MonitorItems owns it even if a later step fails.
void TfrmMain::NewItem(uint8_t serviceType) {
  TfrmEditItem editor(this);
  editor.ItemNameExists = [this](const std::string& name) { return ItemNameExists(name); };
  editor.EditMode = false;
  editor.PreviousName.clear();
  editor.SetServiceType(serviceType);
  if (editor.exec() != QDialog::Accepted) return;
  TbaseMonitorItem* item = nullptr;
  bool added = false;
  try {
    item = ItemFromEditor(editor);
    // The item is saved before it is added, so a failed save leaves no half-added item.
    item->SaveToIni(ItemStore());
    MonitorItems.Add(item);
    added = true;
    AddItemNode(item);
    if (item->RunOnStartUp) {
      item->Start();
      itemModel_->ItemChanged(item);
    }
  } catch (const std::exception& e) {
    if (!added) delete item;
    ShowMessage(this, ToQ(e.what()));
  }
}

void TfrmMain::editSelectedItem() {
  const std::vector<TbaseMonitorItem*> selected = SelectedItems();
  if (selected.empty()) {
    ShowInformation(this, QStringLiteral("Please select a Monitoring Item before editing"));
    RefreshServerList();
    return;
  }
  // Only the first selected item in view order is edited.
  TbaseMonitorItem* old = selected.front();
  TfrmEditItem editor(this);
  editor.ItemNameExists = [this](const std::string& name) { return ItemNameExists(name); };
  EditorFromItem(*old, editor);
  if (editor.exec() == QDialog::Accepted) {
    TbaseMonitorItem* item = nullptr;
    try {
      item = ItemFromEditor(editor);
    } catch (const std::exception& e) {
      ShowError(this, ToQ(e.what()));
    }
    // A null item means BuildItem failed; the old item stays untouched.
    if (item) {
      try {
        const std::string oldName = old->Name;
        // The old section is erased and the file written before anything else. A renamed item's
        // new section is written further down by SaveToIni.
        ItemStore().EraseSection(oldName);
        ItemStore().UpdateFile();
        old->Stop();
        // The log is kept when the name stays the same; a rename deletes the old name's log.
        if (item->Name != oldName) DeleteLogFile(oldName);
        // The panel may show the old item, which is released below, so a fresh empty panel
        // replaces it first.
        ReplaceStatusPanel();
        MonitorItems.Extract(old);
        // The row is pointed at the new item before the old one is released, so no row refers to a
        // released item.
        itemModel_->ReplaceItem(old, item);
        old->Release();
        MonitorItems.Add(item);
        item->SaveToIni(ItemStore());
        if (item->RunOnStartUp) item->Start();
        itemModel_->ItemChanged(item);
      } catch (const std::exception& e) {
        ShowError(this, ToQ(e.what()));
      }
    }
  }
  RefreshServerList();
}

void TfrmMain::delSelectedItem() {
  const std::vector<TbaseMonitorItem*> selected = SelectedItems();
  if (selected.empty()) {
    ShowInformation(this, QStringLiteral("Please select a Monitoring Item to delete"));
  } else if (AskYesNo(this, QStringLiteral("Delete selected Monitoring Items, are you sure?"))) {
    try {
      // Focus tracking is paused while rows disappear, so one panel update follows the whole
      // deletion.
      WithoutFocusTracking([&] {
        TbaseMonitorItem* toFocus = nullptr;
        for (TbaseMonitorItem* item : selected) {
          const std::string name = item->Name;
          ItemStore().EraseSection(name);
          ItemStore().UpdateFile();
          item->Stop();
          MonitorItems.Extract(item);
          const QModelIndex row = itemProxy_->mapFromSource(itemModel_->index(itemModel_->RowOf(item), 0));
          if (row.isValid()) {
            // For each deleted item, the next focus is chosen while its row still exists: the row
            // below, or the row above when it is the last. With 5 visible rows, deleting row 2
            // picks row 3's item and deleting row 4 picks row 3. The last deleted item's choice
            // wins.
            const int next = row.row() + 1 < itemProxy_->rowCount() ? row.row() + 1 : row.row() - 1;
            toFocus =
                next >= 0 ? itemModel_->ItemAt(itemProxy_->mapToSource(itemProxy_->index(next, 0)).row()) : nullptr;
          }
          // The row goes before Release, so the model never points at a released item.
          itemModel_->RemoveItem(item);
          item->Release();
          // The name was copied first because the item is already released here.
          DeleteLogFile(name);
        }
        if (toFocus) SelectAndFocusNode(toFocus);
      });
    } catch (const std::exception& e) {
      ShowError(this, ToQ(e.what()));
    }
  }
  RefreshServerList();
}

void TfrmMain::startSelected() {
  const std::vector<TbaseMonitorItem*> selected = SelectedItems();
  if (selected.empty()) {
    ShowInformation(this, QStringLiteral("Please select Monitoring Items to start"));
    return;
  }
  for (TbaseMonitorItem* item : selected) {
    item->Start();
    itemModel_->ItemChanged(item);
  }
}

void TfrmMain::stopSelected() {
  const std::vector<TbaseMonitorItem*> selected = SelectedItems();
  if (selected.empty()) {
    ShowInformation(this, QStringLiteral("Please select Monitoring Items to stop"));
    return;
  }
  for (TbaseMonitorItem* item : selected) {
    item->Stop();
    // After stopping, the row takes the item's statistics.
    itemModel_->TakeStatistics(item);
  }
}

void TfrmMain::miStartAllClick() {
  // ListedItems includes items the filter hides. Rows are refreshed all at once afterwards through
  // RunStatesChanged.
  for (TbaseMonitorItem* item : ListedItems()) item->Start();
  RunStatesChanged();
}

void TfrmMain::miStopAllClick() {
  for (TbaseMonitorItem* item : ListedItems()) {
    item->Stop();
    itemModel_->TakeStatistics(item);
  }
}

void TfrmMain::RunStatesChanged() { itemModel_->StatesChanged(); }

void TfrmMain::tbReportClick() {
  const std::vector<TbaseMonitorItem*> selected = SelectedItems();
  if (selected.empty()) {
    ShowInformation(this, QStringLiteral("Please select a Monitoring Item"));
    return;
  }
  TbaseMonitorItem& item = *selected.front();
  const std::string path = GetLogFileName(item.Name);
  // The log has to exist before the history window opens, because the window reads it.
  if (!QFileInfo::exists(ToQ(path))) {
    ShowWarning(this, QStringLiteral("Log file ") + ToQ(path) + QStringLiteral(" does not exist!"));
    return;
  }
  OpenHistory(item);
}

void TfrmMain::OpenHistory(TbaseMonitorItem& item) {
  // The window is a modal local. If LoadLog throws, a warning is shown and the window is discarded
  // without being shown.
  TfrmHistory window(item, this);
  try {
    window.LoadLog(item.Name);
  } catch (const std::exception& e) {
    ShowWarning(this, ToQ(e.what()));
    return;
  }
  window.exec();
}

void TfrmMain::ItemStatusChanged(TbaseMonitorItem* item) {
  // A status call for an item no longer in the model, such as one deleted or replaced, is ignored.
  if (itemModel_->RowOf(item) < 0) return;
  itemModel_->TakeStatus(item);
  // The panel is updated only when the item reporting is the focused one.
  if (StatusPanel && item == FocusedItem()) ShowItemStatus(item);
}

void TfrmMain::ShowItemStatus(TbaseMonitorItem* item) {
  StatusPanel->ShowStatistics(item->GetStatistics());
  StatusPanel->ShowHistory(item->GetHistory());
}

void TfrmMain::VSTItemListFocusChanged() {
  TbaseMonitorItem* item = FocusedItem();
  if (!item) return;
  // A new panel is built for each newly focused item. panelItem_ is set after ReplaceStatusPanel,
  // because that call clears it.
  ReplaceStatusPanel();
  panelItem_ = item;
  StatusPanel->SetItemName(item->Name);
  ShowItemStatus(item);
}

void TfrmMain::VSTItemListHeaderClick(int column) {
  // The order toggles from the proxy's current order whatever column was clicked. After an
  // ascending sort, clicking another column sorts it descending.
  const Qt::SortOrder order = itemProxy_->sortOrder() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  itemProxy_->sort(column, order);
  VSTItemList->header()->setSortIndicator(column, order);
}

void TfrmMain::RefreshServerList() {
  std::vector<std::string> names;
  for (int i = 0; i < MonitorItems.Count(); ++i) {
    const TbaseMonitorItem* item = MonitorItems.GetItem(i);
    // Items of service type 7 add no server name.
    if (item->ServiceType == 7) continue;
    const std::string name = HostServerName(item->Host);
    auto at = std::lower_bound(names.begin(), names.end(), name,
                               [](const std::string& a, const std::string& b) { return CompareTextAscii(a, b) < 0; });
    // The names stay sorted and deduplicated ignoring ASCII case, and the first spelling seen is
    // kept: hosts named Alpha, beta and ALPHA yield Alpha and beta.
    if (at == names.end() || CompareTextAscii(*at, name) != 0) names.insert(at, name);
  }
  if (Explorer) Explorer->SetServers(names);
}

void TfrmMain::ExplorerFocusChanged(const TExplorerNodeData* node) {
  if (!node) return;
  WithoutFocusTracking([&] {
    switch (node->Kind) {
      case nkAll: ShowAllItems(); break;
      case nkType: FilterByServiceType(node->ServiceType); break;
      case nkServer: FilterByServer(node->Caption); break;
      // Other node kinds return from the lambda, which skips SelectFirstVisibleItem; the filter
      // stays as it was.
      default: return;
    }
    SelectFirstVisibleItem();
  });
}

void TfrmMain::ShowAllItems() {
  WithoutFocusTracking([this] { itemProxy_->ShowAll(); });
}

void TfrmMain::FilterByServiceType(uint8_t serviceType) {
  WithoutFocusTracking([&] { itemProxy_->FilterByServiceType(serviceType); });
}

void TfrmMain::FilterByServer(const std::string& name) {
  WithoutFocusTracking([&] { itemProxy_->FilterByServer(name); });
}

void TfrmMain::SelectFirstVisibleItem() {
  WithoutFocusTracking([this] {
    VSTItemList->selectionModel()->clearSelection();
    if (!isVisible()) {
      // Nothing is focused either, so the status panel keeps what it shows.
      VSTItemList->selectionModel()->clearCurrentIndex();
      return;
    }
    // Visible: the first row in proxy order becomes selected and current.
    if (itemProxy_->rowCount() > 0)
      SelectAndFocusNode(itemModel_->ItemAt(itemProxy_->mapToSource(itemProxy_->index(0, 0)).row()));
  });
}

void TfrmMain::ShowAllMonitoringItems1Click() { Explorer->FocusNode(Explorer->AllNode()); }

void TfrmMain::SetupLocalNetCheck() {
  // The old checker is destroyed before the new one is built, so two never exist at once.
  LocalNetChecker.reset();
  LocalNetChecker = std::make_unique<TLocalNetChecker>();
  QPointer<TfrmMain> self(this);
  LocalNetChecker->OnStateChange = [self](uint8_t state) {
    if (self) self->LocalNetStateChanged(state);
  };
  // Asks the new checker to report its state at once, so the status bar fills without waiting for
  // a change.
  LocalNetChecker->NotifyState();
}

void TfrmMain::LocalNetStateChanged(uint8_t state) {
  QLabel* picture = nullptr;
  QString text;
  switch (state) {
    case LocalNetInitializing:
      text = QStringLiteral("Initializing internet connection check");
      picture = ImgUnKnow;
      break;
    case LocalNetNotSetUp:
      text = QStringLiteral("Did not setup internet connection check");
      picture = ImgUnKnow;
      break;
    case LocalNetError:
      // Which text is shown depends on the LocalNet "Stop" option.
      text = OptionStore().ReadBool(Opt::LocalNet, "Stop", false)
                 ? QStringLiteral("Internet connection error, all monitoring paused")
                 : QStringLiteral("Internet connection error");
      picture = ImgOffLine;
      break;
    case LocalNetOK:
      text = QStringLiteral("Internet connection OK");
      picture = ImgOnline;
      break;
    default: return;
  }
  for (QLabel* img : {ImgOnline, ImgOffLine, ImgUnKnow}) img->setVisible(img == picture);
  LabelLocalNet->setText(text);
  LabelLocalNet->adjustSize();
  // Only the definite states, error and OK, are applied to the items; initialising or not set up
  // leave their run states alone.
  if (state == LocalNetError || state == LocalNetOK) {
    ApplyLocalNetState(state, MonitorItems);
    RunStatesChanged();
  }
}

QPoint TfrmMain::DropDownPosition(QPoint anchor, QSize button, bool rightToLeft, const QRect& screen, int lineHeight,
                                  int entries) {
  QPoint at = anchor;
  if (rightToLeft) at.rx() += button.width();
  if (screen.bottom() + 1 < at.y() + lineHeight * entries) at.ry() -= button.height();
  return at;
}

void TfrmMain::tbNewClick() {
  const QPoint anchor = tbNew->mapToGlobal(QPoint(0, tbNew->height()));
  QScreen* screen = QGuiApplication::screenAt(anchor);
  if (!screen) screen = tbNew->screen();
  // Polishing first makes actionGeometry return the styled row height.
  popupMenuAddNew->ensurePolished();
  const QList<QAction*> entries = popupMenuAddNew->actions();
  const int lineHeight = entries.isEmpty() ? 0 : popupMenuAddNew->actionGeometry(entries.front()).height();
  popupMenuAddNew->popup(DropDownPosition(anchor, tbNew->size(), popupMenuAddNew->isRightToLeft(), screen->geometry(),
                                          lineHeight, static_cast<int>(entries.size())));
}

void TfrmMain::miOptionsClick(bool connectionPage) {
  TfrmOption dialog;
  // With connectionPage set, the dialog opens on TabSheet4.
  if (connectionPage) dialog.PageControl1->setCurrentWidget(dialog.TabSheet4);
  if (dialog.exec() != QDialog::Accepted) return;
  try {
    dialog.ApplyOptions();
    // The checker is rebuilt so the accepted options take effect. Errors from applying them are
    // shown, not thrown.
    SetupLocalNetCheck();
  } catch (const std::exception& e) {
    ShowError(this, ToQ(e.what()));
  }
}

// The template dialog is opened with no parent window.
void TfrmMain::NotificationEmailTemplateEditor1Click() { ShowMailTemplates(nullptr); }

void TfrmMain::importConfiguration() { ImportConfigurationDialog(this); }

void TfrmMain::exportConfiguration() { ExportConfigurationDialog(this); }

void TfrmMain::miHelp2Click() {
  // help.html is looked for beside the program first, then in the data folder; if neither has it,
  // nothing happens.
  for (const QString& folder : {QCoreApplication::applicationDirPath(), QStringLiteral(HALVORIX_DATA_DIR)}) {
    const QString path = folder + QStringLiteral("/help.html");
    if (QFileInfo::exists(path)) {
      QDesktopServices::openUrl(QUrl::fromLocalFile(path));
      return;
    }
  }
}

void TfrmMain::miContactusClick() {
  TfrmContact dialog(this);
  dialog.exec();
}

void TfrmMain::Exit1Click() { TerminateApplication(); }

void TfrmMain::ShowMainWindow() {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

void TfrmMain::HideMainWindow() {
  // Without a tray there would be no way back to a hidden window, so it is minimised instead.
  if (TrayAvailable())
    hide();
  else
    showMinimized();
}

void TfrmMain::CoolTrayIcon1Click() {
  if (isVisible() && !isMinimized())
    HideMainWindow();
  else
    ShowMainWindow();
}

void TfrmMain::N11Click() { ShowMainWindow(); }

void TfrmMain::closeEvent(QCloseEvent* event) {
  // With the Tray option set, closing only hides the window. Otherwise the checker is stopped and
  // the program ends.
  if (OptionStore().ReadBool(Opt::Layout, "Tray", false)) {
    event->ignore();
    HideMainWindow();
    return;
  }
  LocalNetChecker.reset();
  event->accept();
  TerminateApplication();
}

void TfrmMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Hiding happens on the next event-loop turn, after the state change completes. It is checked
  // again in case the window was restored in between.
  if (event->type() == QEvent::WindowStateChange && isMinimized() && TrayAvailable())
    QTimer::singleShot(0, this, [this] {
      if (isMinimized()) hide();
    });
}
