#pragma once

#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UnitMonitorItems.h"

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QStatusBar;
class QSystemTrayIcon;
class QToolBar;
class QToolButton;
class TItemListModel;
class TItemListProxy;
class TItemListView;
class TLocalNetChecker;
class TRegularMail;
class TStatusPanelV2;
class TVSTExplorer;
class TfrmEditItem;
struct TExplorerNodeData;

inline constexpr char kApplicationTitle[] = "Tovrin Website Monitor";

// The main window of Halvorix: the explorer on the left, the item list with
// the status panel under it, the connection indicator in the status bar,
// and the notification-area icon. It owns the program's items and runs
// them while the process lives. Build it on the GUI thread after the stores
// are open, the check types registered and the owner thread set.
class TfrmMain : public QMainWindow {
  Q_OBJECT
 public:
  explicit TfrmMain(QWidget* parent = nullptr);
  ~TfrmMain() override;

  // Item list and item commands.
  void FillItemList();
  void AddItemNode(TbaseMonitorItem* item);
  void NewItem(uint8_t serviceType);
  void EditorFromItem(TbaseMonitorItem& item, TfrmEditItem& editor);
  TbaseMonitorItem* ItemFromEditor(const TfrmEditItem& editor);
  bool ItemNameExists(const std::string& name) const;
  void ItemStatusChanged(TbaseMonitorItem* item);
  void VSTItemListFocusChanged();
  void VSTItemListHeaderClick(int column);
  void editSelectedItem();
  void delSelectedItem();
  void startSelected();
  void stopSelected();
  void miStartAllClick();
  void miStopAllClick();
  void tbReportClick();

  // Explorer.
  void RefreshServerList();
  void ExplorerFocusChanged(const TExplorerNodeData* node);
  void ShowAllItems();
  void FilterByServiceType(uint8_t serviceType);
  void FilterByServer(const std::string& name);
  void SelectFirstVisibleItem();
  void ShowAllMonitoringItems1Click();

  // Internet connection indicator.
  void SetupLocalNetCheck();
  void LocalNetStateChanged(uint8_t state);

  // Window, menus and tray.
  void tbNewClick();
  // With connectionPage the options open on the internet connection settings.
  void miOptionsClick(bool connectionPage = false);
  void NotificationEmailTemplateEditor1Click();
  void importConfiguration();
  void exportConfiguration();
  void miHelp2Click();
  void miContactusClick();
  void Exit1Click();
  void CoolTrayIcon1Click();
  void N11Click();
  void ShowMainWindow();
  void HideMainWindow();

  // Where a drop-down menu of entries lines opens under a button whose
  // bottom-left corner is at anchor (screen coordinates): above the button
  // when it would not fit on the screen below it.
  static QPoint DropDownPosition(QPoint anchor, QSize button, bool rightToLeft, const QRect& screen, int lineHeight,
                                 int entries);

  // The rows in the list's order: all, or the selected ones.
  std::vector<TbaseMonitorItem*> ListedItems() const;
  std::vector<TbaseMonitorItem*> SelectedItems() const;
  TbaseMonitorItem* FocusedItem() const;
  // Clears the selection, then focuses and selects the row of item.
  void SelectAndFocusNode(TbaseMonitorItem* item);

  // Whether the desktop has a notification area; without one, hiding to
  // the tray minimises instead. Tests may replace it.
  std::function<bool()> TrayAvailable;
  // Ends the application at once: leaves the event loop without closing
  // the window first. Tests may replace it.
  std::function<void()> TerminateApplication;

  TMonitorItems MonitorItems;
  TStatusPanelV2* StatusPanel = nullptr;
  TVSTExplorer* Explorer = nullptr;
  std::unique_ptr<TLocalNetChecker> LocalNetChecker;

  QToolBar* ToolBar1;
  QToolButton* tbNew;
  QAction *tbEdit, *tbDelete, *tbStart, *tbStop, *tbReport, *tbOptions, *tbHelp;
  QMenu* popupMenuAddNew;
  QMenu* PopupMenuMonitorItem;
  QMenu* PopupMenuTray;
  QAction *miImportConfiguration, *miExportConfiguration, *Exit1;
  QMenu* miNew;
  QAction *miEdit, *miDel, *miStartAll, *miStopAll, *miStartSelected, *miStopSelected, *miHistory;
  QAction *miOptions, *NotificationEmailTemplateEditor1, *miHelp2, *miContactus;
  QAction *N11, *N21;
  QMenu* New1;
  QAction *Edit1, *Delete1, *Start1, *Stop1, *HistoryReport1, *ShowAllMonitoringItems1;
  QWidget* PanelExplorer;
  QSplitter* Splitter1;
  QWidget* PanelMain;
  TItemListView* VSTItemList;
  QSplitter* Splitter2;
  QWidget* PanelChart;
  QStatusBar* BottomStatusBar;
  QLabel *ImgOnline, *ImgOffLine, *ImgUnKnow;
  QLabel* LabelLocalNet;
  QToolButton* SBSetLocal;
  QSystemTrayIcon* CoolTrayIcon1;

  TItemListModel* ItemModel() const { return itemModel_; }
  TItemListProxy* ItemProxy() const { return itemProxy_; }
  // The run-state images of all rows follow a pause or resume of the registry.
  void RunStatesChanged();

 protected:
  // FormCloseQuery and FormClose.
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void CreateActions();
  void CreateMenus();
  void CreateToolBar();
  void CreatePanels();
  void CreateStatusBar();
  void CreateTray();
  QMenu* CreateAddNewMenu(const QString& caption, QWidget* parent);
  void NewItemOfType(uint8_t serviceType);
  // A fresh status panel on PanelChart in place of the old one.
  void ReplaceStatusPanel();
  // Fills the status panel from the item, read under the item's lock.
  void ShowItemStatus(TbaseMonitorItem* item);
  // Runs a change of the list's rows without the status panel following
  // every intermediate focus move; afterwards the panel follows the row
  // that is focused then.
  void WithoutFocusTracking(const std::function<void()>& change);
  void OpenHistory(TbaseMonitorItem& item);
  std::function<void(TbaseMonitorItem*)> StatusHandler();
  TItemEvents ItemEvents();

  TItemListModel* itemModel_;
  TItemListProxy* itemProxy_;
  std::unique_ptr<TRegularMail> regularMail_;
  int focusTrackingPaused_ = 0;
  TbaseMonitorItem* panelItem_ = nullptr;
};
