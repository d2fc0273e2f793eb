#pragma once

#include <QIcon>

// The program's image lists, drawn in code so that nothing outside the
// program is needed. Indexes are the ones the windows refer to.
namespace Images {

// ImageListToolBar: 1 edit, 2 add, 3 delete, 4 help, 6 report, 8 start,
// 9 stop, 10 options.
QIcon ToolBar(int index);
// ImageListTree: 0 the whole list, 1 a heading.
QIcon Tree(int index);
// ImageListStatus: 1 running and OK, 2 running with an error, 3 paused, 4 stopped.
QIcon Status(int index);
QIcon ConnectionOnline();
QIcon ConnectionOffline();
QIcon ConnectionUnknown();
// The window and tray icon.
QIcon Application();

}  // namespace Images
