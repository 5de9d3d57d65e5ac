// The main window's action table, menus and tool bars.
#include "platform/chart_widget.h"
#include "shell/action_icons_ui.h"
#include "shell/main_window.h"
#include "state/settings.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <functional>
#include <vector>

namespace {

// One row of the action table: the field that receives the new action, its object name, caption,
// menu category, shortcut, whether it is checkable, picture name, status-bar hint and the handler
// that its triggered signal runs.
struct ActionRow {
    // Pointer to a TForm1 data member; the loop in createActions assigns through it, so after that
    // loop, for example, aKinetic holds the action made from its row.
    QAction* TForm1::*member;
    const char* name;
    const char* caption;
    const char* category;
    QKeySequence shortcut;
    bool toggle;
    const char* icon; // action_icons_ui.h; empty for none
    const char* hint;
    // Connected to QAction::triggered; it gets the checked state, which for a non-checkable row is
    // always false.
    std::function<void(bool checked)> run;
};

// Menus in the order of the menu bar, each with the letter that opens it with Alt (the caption
// is the category's name with that letter underlined); "Align" is a submenu of "Service".
struct MenuTitle {
    // Key of menus_ and value of each action's "category" property, which showAction and
    // isActionShown use to find the action's menu again.
    const char* category;
    // Menu-bar text; the '&' marks the Alt letter, so "SPR&1 tools" opens with Alt+1.
    const char* caption;
};
// Every row's category must name one of these menus or "Align", because the action loop looks the
// menu up in menus_ by that name. The menu bar takes this order whatever the order of the table
// rows.
const MenuTitle MenuOrder[] = {{"File", "&File"},
                               {"Measurement", "&Measurement"},
                               {"SPR1 tools", "SPR&1 tools"},
                               {"SPR2 tools", "SPR&2 tools"},
                               {"Subsidiary tools", "Su&bsidiary tools"},
                               {"Tools", "&Tools"},
                               {"Options", "&Options"},
                               {"Service", "&Service"},
                               {"Window", "&Window"},
                               {"Style", "St&yle"},
                               {"Else", "&Else"},
                               {"Help", "&Help"}};

} // namespace

// Builds the menu bar from MenuOrder, then makes one QAction per table row, puts it in its
// category's menu, adds the separators and the style group, hides three actions and builds the
// chart's pop-up menu. Every QAction* field named in the table stays null until this runs, so
// createToolBars, FormCreate and anything else that reads those fields must come after it, as the
// constructor orders them.
void TForm1::createActions() {
    // Builds a Ctrl shortcut, so ctrl(Qt::Key_N) gives Ctrl+N for Single measurement.
    const auto ctrl = [](Qt::Key key) { return QKeySequence(Qt::CTRL | key); };
    // Makes the handler of one SPR2 tool: the rows pass 0 to 4, and the handler passes that index
    // to hooks.kineticsTool. The hook is read each time the action fires, not when the table is
    // built, so a hook set after createActions still takes effect.
    const auto tool = [this](int n) {
        return [this, n](bool) {
            if (hooks.kineticsTool)
                hooks.kineticsTool(n);
        };
    };
    // The same for the subsidiary-channel tools, which pass indexes 0 to 2 to
    // hooks.subsidiaryTool.
    const auto subTool = [this](int n) {
        return [this, n](bool) {
            if (hooks.subsidiaryTool)
                hooks.subsidiaryTool(n);
        };
    };
    // Runs an optional hook; an action whose hook is unset does nothing when triggered.
    const auto call = [](const std::function<void()>& hook) {
        if (hook)
            hook();
    };

    // Within one category, rows are added to the menu in the order they appear here, so moving a
    // row moves its menu item. The order of the categories in this table does not matter.
    const std::vector<ActionRow> table{
        // Measurement
        {&TForm1::aSingleMeas, "aSingleMeas", "Single measurement", "Measurement", ctrl(Qt::Key_N),
         false, "single", "Single measurement", [this](bool) { Single(); }},
        {&TForm1::aKinetic, "aKinetic", "Kinetic", "Measurement", ctrl(Qt::Key_K), true, "kinetic",
         "Kinetic measurement", [this](bool c) { aKineticExecute(c); }},
        {&TForm1::aStoped, "aStoped", "Stop measurement", "Measurement", ctrl(Qt::Key_S), false,
         "stop", "Stop measurement", [this](bool) { SBStopClick(); }},
        {&TForm1::aPause, "aPause", "Pause", "Measurement", ctrl(Qt::Key_P), false, "pause",
         "Pause of measurement", [this](bool) { SBPauClick(); }},
        {&TForm1::aKinStart,
         "aKinStart",
         "Kinetic start",
         "Measurement",
         {},
         false,
         "",
         "Restart of kinetics time",
         [this](bool) { SBStartClick(); }},
        {&TForm1::aClearSPR1, "aClearSPR1", "Clear SPR1", "Measurement", ctrl(Qt::Key_C), false, "",
         "Delete the last curve", [this, call](bool) { call(hooks.clearCurve); }},
        {&TForm1::aLaserOn, "aLaserOn", "Laser On/Off", "Measurement", ctrl(Qt::Key_L), true,
         "laser", "Laser on or off", [this](bool c) { aLaserOnExecute(c); }},
        {&TForm1::aSubsidiary, "aSubsidiary", "Subsidiary On/Off", "Measurement", ctrl(Qt::Key_U),
         true, "", "Subsidiary channel on or off", [this](bool c) { aSubsidiaryExecute(c); }},
        {&TForm1::aAmplific,
         "aAmplific",
         "Amplification",
         "Measurement",
         {},
         false,
         "",
         "Amplification tool",
         [this, call](bool) { call(hooks.amplificationTool); }},
        // SPR1 tools
        {&TForm1::aMinimumSearch, "aMinimumSearch", "M&inimum search", "SPR1 tools",
         ctrl(Qt::Key_I), true, "search", "Minimum search", [this](bool c) { SingleSearch(c); }},
        {&TForm1::Fitting2,
         "Fitting2",
         "Fitting",
         "SPR1 tools",
         {},
         true,
         "",
         "Fitting of curves",
         [this](bool c) { Fitting2Execute(c); }},
        // SPR2 tools
        {&TForm1::aSPR2Coordinate,
         "aSPR2Coordinate",
         "Coordinates",
         "SPR2 tools",
         {},
         false,
         "",
         "Coordinates of a point",
         tool(0)},
        {&TForm1::aSPR2DeltaPoint,
         "aSPR2DeltaPoint",
         "Distance",
         "SPR2 tools",
         {},
         false,
         "",
         "Distance between two points",
         tool(1)},
        {&TForm1::aSPR2DeltaLine,
         "aSPR2DeltaLine",
         "Delta Y - line",
         "SPR2 tools",
         {},
         false,
         "",
         "Delta Y between two lines",
         tool(2)},
        {&TForm1::aSPR2DeltaRegion,
         "aSPR2DeltaRegion",
         "Delta Y - region",
         "SPR2 tools",
         {},
         false,
         "",
         "Delta Y between two regions",
         tool(3)},
        {&TForm1::aSPR2Gradient,
         "aSPR2Gradient",
         "Gradient",
         "SPR2 tools",
         {},
         false,
         "",
         "Gradient between two points",
         tool(4)},
        // Subsidiary tools
        {&TForm1::aSubCoordinate,
         "aSubCoordinate",
         "Coordinate",
         "Subsidiary tools",
         {},
         false,
         "",
         "Coordinates of a point",
         subTool(0)},
        {&TForm1::aSubDeltaPoint,
         "aSubDeltaPoint",
         "Distance",
         "Subsidiary tools",
         {},
         false,
         "",
         "Distance between two points",
         subTool(1)},
        {&TForm1::aSubGradient,
         "aSubGradient",
         "Gradient",
         "Subsidiary tools",
         {},
         false,
         "",
         "Gradient between two points",
         subTool(2)},
        // Tools
        {&TForm1::aAdjustment,
         "aAdjustment",
         "Adjustment mode",
         "Tools",
         {},
         true,
         "adjust",
         "Adjustment mode",
         [this, call](bool) { runMeasurement([&] { call(hooks.adjustment); }); }},
        {&TForm1::aMonitor,
         "aMonitor",
         "Monitor",
         "Tools",
         {},
         true,
         "monitor",
         "Temperature and battery monitor",
         [this](bool c) { aMonitorExecute(c); }},
        {&TForm1::aPump,
         "aPump",
         "Pump control",
         "Tools",
         {},
         true,
         "pump",
         "Pump control",
         [this](bool c) { SBPumpClick(c); }},
        {&TForm1::aPurge,
         "aPurge",
         "Purge",
         "Tools",
         {},
         true,
         "",
         "Purge of the channels",
         [this](bool c) { aPurgeExecute(c); }},
        {&TForm1::aAssotiation,
         "aAssotiation",
         "Assotiation factor",
         "Tools",
         {},
         false,
         "",
         "Association and dissociation constants",
         [this, call](bool) { call(hooks.associationWizard); }},
        {&TForm1::aSetDevice,
         "aSetDevice",
         "Set Device",
         "Tools",
         {},
         false,
         "",
         "Port and prism of the device",
         [this](bool) { aSetDeviceExecute(); }},
        {&TForm1::CustomizeActionBars1,
         "CustomizeActionBars1",
         "&Customize",
         "Tools",
         {},
         false,
         "",
         "Tool bars shown",
         [this](bool) { customizeActionBars(); }},
        // Options
        {&TForm1::aOptions, "aOptions", "Set options", "Options", ctrl(Qt::Key_O), false, "",
         "Options of measurement", [this](bool) { ToolsClick(); }},
        {&TForm1::aSyringePump,
         "aSyringePump",
         "Syringe Pump",
         "Options",
         {},
         true,
         "",
         "Syringe pumps",
         [this](bool) { setPumpKind(true); }},
        {&TForm1::aPeristalticPump,
         "aPeristalticPump",
         "Peristaltic Pump",
         "Options",
         {},
         true,
         "",
         "Peristaltic pump",
         [this](bool) { setPumpKind(false); }},
        // File
        {&TForm1::aOpenFile,
         "aOpenFile",
         "Open file",
         "File",
         {},
         false,
         "open",
         "Open data file",
         [this](bool) { OpenF(); }},
        {&TForm1::OpenDlg,
         "OpenDlg",
         "&Open...",
         "File",
         {},
         false,
         "",
         "Open data file",
         [this](bool) { OpenF(); }},
        {&TForm1::aSavefile,
         "aSavefile",
         "Save file",
         "File",
         {},
         false,
         "save",
         "Save the active window",
         [this, call](bool) { call(hooks.saveFile); }},
        {&TForm1::FileSaveAs,
         "FileSaveAs",
         "Save &As...",
         "File",
         {},
         false,
         "",
         "Save the active window",
         [this, call](bool) { call(hooks.saveFile); }},
        {&TForm1::aExportCsv,
         "aExportCsv",
         "Export CSV",
         "File",
         {},
         false,
         "",
         "The curve or kinetics as comma-separated values",
         [this, call](bool) { call(hooks.exportCsv); }},
        {&TForm1::aCopy2Clipboard,
         "aCopy2Clipboard",
         "Copy clipboard",
         "File",
         {},
         false,
         "",
         "Copy the chart to the clipboard",
         [this, call](bool) { call(hooks.copyToClipboard); }},
        {&TForm1::aPrinting,
         "aPrinting",
         "Print",
         "File",
         {},
         false,
         "print",
         "Print the chart",
         [this, call](bool) { call(hooks.print); }},
        {&TForm1::aPrintSetup,
         "aPrintSetup",
         "Print Setup",
         "File",
         {},
         false,
         "",
         "Printer setup",
         [this](bool) { aPrintSetupExecute(); }},
        {&TForm1::aClose, "aClose", "Save&&Exit", "File", QKeySequence(Qt::Key_F4), false, "exit",
         "Save and exit", [this](bool) { CloseClick(); }},
        // Window
        {&TForm1::aViewing,
         "aViewing",
         "View",
         "Window",
         {},
         false,
         "",
         "View of stored files",
         [this](bool) { Viewing1Click(); }},
        {&TForm1::aNotes1,
         "aNotes1",
         "Notes",
         "Window",
         {},
         true,
         "notes",
         "Notes",
         [this](bool c) { aNotesExecute(c); }},
        {&TForm1::aTemper,
         "aTemper",
         "Temperature",
         "Window",
         {},
         true,
         "",
         "Temperature window",
         [this](bool c) { aTemperExecute(c); }},
        // Align (in Service)
        {&TForm1::aNone,
         "aNone",
         "None",
         "Align",
         {},
         true,
         "",
         "No arrangement",
         [this](bool) { setAlignment(0); }},
        {&TForm1::aNormalWin,
         "aNormalWin",
         "Normalized",
         "Align",
         {},
         true,
         "",
         "Normalized windows",
         [this](bool) { setAlignment(1); }},
        {&TForm1::aTileHWin,
         "aTileHWin",
         "Tile horizontal",
         "Align",
         {},
         true,
         "",
         "Tile windows horizontally",
         [this](bool) { setAlignment(2); }},
        {&TForm1::aTileVWin,
         "aTileVWin",
         "Tile vertical",
         "Align",
         {},
         false,
         "",
         "Tile windows vertically",
         [this](bool) { setAlignment(3); }},
        {&TForm1::aCascadeWin,
         "aCascadeWin",
         "Cascade",
         "Align",
         {},
         true,
         "",
         "Cascade windows",
         [this](bool) { setAlignment(4); }},
        {&TForm1::aArrangeWin,
         "aArrangeWin",
         "Arrange icons",
         "Align",
         {},
         false,
         "",
         "Arrange minimised windows",
         [this](bool) { aArrangeWinExecute(); }},
        // Service
        {&TForm1::aMarkerSPR1,
         "aMarkerSPR1",
         "SPR1 Marks",
         "Service",
         {},
         true,
         "",
         "Point marks of curves",
         [this](bool) { markersExecute(); }},
        {&TForm1::aMarkerSPR2,
         "aMarkerSPR2",
         "SPR2 Marks",
         "Service",
         {},
         true,
         "",
         "Point marks of kinetics",
         [this](bool) { markersExecute(); }},
        {&TForm1::aMarkerSub,
         "aMarkerSub",
         "Subsidiary Marks",
         "Service",
         {},
         true,
         "",
         "Point marks of the subsidiary channel",
         [this](bool) { markersExecute(); }},
        {&TForm1::aMathSPR2,
         "aMathSPR2",
         "Math of SPR2",
         "Service",
         {},
         false,
         "",
         "Peak filter or averaging of kinetics",
         [this](bool) { aMathSPR2Execute(); }},
        // Else
        {&TForm1::aReperAdjustment,
         "aReperAdjustment",
         "Reper Adjustment",
         "Else",
         {},
         true,
         "",
         "Adjustment of the reference mark",
         [this](bool c) { aReperAdjustmentExecute(c); }},
        {&TForm1::aSetPrism,
         "aSetPrism",
         "SetPrism",
         "Else",
         {},
         false,
         "",
         "Set prism",
         [this, call](bool) { call(hooks.setPrism); }},
        {&TForm1::aC1,
         "aC1",
         "aC1",
         "Else",
         {},
         false,
         "",
         "Calibration scan",
         [this, call](bool) { runMeasurement([&] { call(hooks.calibrationScan); }); }},
        {&TForm1::aToEnd,
         "aToEnd",
         "To end",
         "Else",
         {},
         false,
         "",
         "To the end of the range",
         [this, call](bool) { call(hooks.toEnd); }},
        // Help
        {&TForm1::aHelp, "aHelp", "Help", "Help", QKeySequence(Qt::Key_F1), false, "help", "Help",
         [this](bool) { openHelp(); }},
        {&TForm1::aHelpHard,
         "aHelpHard",
         "Hardware",
         "Help",
         {},
         false,
         "",
         "Help of the device",
         [this](bool) { openHardwareHelp(); }},
        {&TForm1::aAbout,
         "aAbout",
         "About",
         "Help",
         {},
         false,
         "",
         "About the program",
         [this](bool) { About1Click(); }},
        // Style
        {&TForm1::StdStyleActn,
         "StdStyleActn",
         "Standard Style",
         "Style",
         {},
         true,
         "",
         "Tool bar pictures only",
         [this](bool) { setToolBarStyle(true); }},
        {&TForm1::XPStyleActn,
         "XPStyleActn",
         "XP Style",
         "Style",
         {},
         true,
         "",
         "Tool bar pictures with captions",
         [this](bool) { setToolBarStyle(false); }},
        {&TForm1::ShadowActn,
         "ShadowActn",
         "Menu Shadows",
         "Style",
         {},
         true,
         "",
         "Shadows of menus",
         [this](bool c) { menuShadows_ = c; }},
    };

    // Creates the top-level menus before any action exists, so each row's category lookup finds
    // its menu.
    for (const MenuTitle& title : MenuOrder) {
        QMenu* menu = menuBar()->addMenu(QString::fromLatin1(title.caption));
        menu->setObjectName(QString::fromLatin1(title.category));
        menus_[QString::fromLatin1(title.category)] = menu;
    }
    // Added before the Service rows are, so the Align submenu comes first in the Service menu,
    // ahead of the marks and the math item.
    QMenu* align = menus_[QStringLiteral("Service")]->addMenu(QStringLiteral("&Align"));
    align->setObjectName(QStringLiteral("Align"));
    menus_[QStringLiteral("Align")] = align;
    // F10 opens the first menu, from where the arrow keys reach every other.
    auto* menuKey = new QAction(this);
    // This action is not in the table or in any menu; it lives on the window only so that its F10
    // shortcut works.
    menuKey->setObjectName(QStringLiteral("aMenuBarKey"));
    menuKey->setShortcut(QKeySequence(Qt::Key_F10));
    // Activates the File menu's title in the menu bar, which opens that menu.
    connect(menuKey, &QAction::triggered, this,
            [this] { menuBar()->setActiveAction(menus_[QStringLiteral("File")]->menuAction()); });
    addAction(menuKey);

    // One pass per table row; any change to a row's fields takes effect here.
    for (const ActionRow& row : table) {
        // Captions are read as UTF-8; names, hints and categories as Latin-1.
        auto* action = new QAction(QString::fromUtf8(row.caption), this);
        action->setObjectName(QString::fromLatin1(row.name));
        action->setShortcut(row.shortcut);
        action->setCheckable(row.toggle);
        action->setStatusTip(QString::fromLatin1(row.hint));
        // Every '&' is stripped, so the tooltip of "M&inimum search" reads "Minimum search".
        action->setToolTip(QString::fromUtf8(row.caption).remove(QLatin1Char('&')));
        // This stored category is how showAction finds the menu to add the action to or take it
        // out of.
        action->setProperty("category", QString::fromLatin1(row.category));
        // An empty icon string has a zero first byte, so such a row gets no picture.
        if (*row.icon)
            action->setIcon(actionIcon(QString::fromLatin1(row.icon)));
        // The window is the context object, so the connection ends when the window is destroyed.
        connect(action, &QAction::triggered, this, row.run);
        // Fills the field named by the row, such as aClose, which the separator lines and the rest
        // of the window then use.
        this->*row.member = action;
        menus_[QString::fromLatin1(row.category)]->addAction(action);
        addAction(action); // shortcuts work whether or not the action is in a visible bar
    }
    // Must follow the loop, because the fields named here are null until their rows have been
    // built. Each separator goes directly above the named action.
    menus_[QStringLiteral("Service")]->insertSeparator(aMarkerSPR1);
    menus_[QStringLiteral("File")]->insertSeparator(aClose);
    menus_[QStringLiteral("Measurement")]->insertSeparator(aLaserOn);

    // A QActionGroup is exclusive by default, so checking one of the two styles unchecks the
    // other. The Align actions and the two pump actions are not grouped.
    auto* styles = new QActionGroup(this);
    styles->addAction(StdStyleActn);
    styles->addAction(XPStyleActn);
    // The default before any saved layout is read; loadToolBarLayout in FormCreate may switch to
    // the other style.
    StdStyleActn->setChecked(true);
    // Makes the check mark match the value held in menuShadows_.
    ShadowActn->setChecked(menuShadows_);

    // Hidden until something shows them.
    for (QAction* a : {aSubsidiary, aAmplific, aTemper})
        showAction(a, false);

    // Context menu of the chart panel; createCentralArea connects the panel's right-click to it.
    // It holds a Legend switch and the Stop action.
    PopMenuAdjust = new QMenu(this);
    PopMenuAdjust->setObjectName(QStringLiteral("PopMenuAdjust"));
    QAction* legend = PopMenuAdjust->addAction(QStringLiteral("Legend"));
    legend->setCheckable(true);
    // Re-reads settings().legend[2] each time the menu opens, so the check mark matches the legend
    // even when it was changed elsewhere.
    connect(PopMenuAdjust, &QMenu::aboutToShow, legend,
            [legend] { legend->setChecked(settings().legend[2]); });
    // Writes the setting and applies it through chart(), which creates the chart if it does not
    // exist yet.
    connect(legend, &QAction::triggered, this, [this](bool on) {
        settings().legend[2] = on;
        chart()->setLegendVisible(on);
    });
    // The same QAction as in the Measurement menu, so its handler, shortcut and enabled state are
    // shared.
    PopMenuAdjust->addAction(aStoped);
    // Starts disabled.
    Fitting2->setEnabled(false);
}

// Showing or hiding an action means adding it to or removing it from its category's menu, not
// QAction::setVisible. The action stays on the window, so its shortcut (for example Ctrl+U of
// aSubsidiary) still works while it is hidden.
void TForm1::showAction(QAction* action, bool shown) {
    QMenu* menu = menus_.value(action->property("category").toString());
    // Does nothing when the category has no menu or the action is already in the wanted state. A
    // re-shown action is appended, so it comes back at the end of its menu.
    if (!menu || shown == isActionShown(action))
        return;
    if (shown)
        menu->addAction(action);
    else
        menu->removeAction(action);
}

// An action counts as shown only while its category menu lists it.
bool TForm1::isActionShown(QAction* action) const {
    const QMenu* menu = menus_.value(action->property("category").toString());
    return menu && menu->actions().contains(action);
}

// Builds the two tool bars from actions already made by createActions. Their object names are what
// saveState and restoreState match on in the layout file, so renaming one drops its saved
// position.
void TForm1::createToolBars() {
    atbFile = addToolBar(QStringLiteral("File"));
    atbFile->setObjectName(QStringLiteral("atbFile"));
    // 24 by 24 pixels for the drawn action pictures.
    atbFile->setIconSize(QSize(24, 24));
    for (QAction* a : {aOpenFile, aSavefile, aPrinting})
        atbFile->addAction(a);
    // Separators split the bar into file, measurement, device and help groups.
    atbFile->addSeparator();
    for (QAction* a : {aSingleMeas, aMinimumSearch, aKinetic, aStoped, aPause})
        atbFile->addAction(a);
    atbFile->addSeparator();
    for (QAction* a : {aLaserOn, aMonitor, aPump, aNotes1})
        atbFile->addAction(a);
    atbFile->addSeparator();
    for (QAction* a : {aHelp, aClose})
        atbFile->addAction(a);

    // Shown only in adjustment mode; FormCreate sets its visibility from AppState::AdjustMode.
    atbAdjustment = addToolBar(QStringLiteral("Adjustment"));
    atbAdjustment->setObjectName(QStringLiteral("atbAdjustment"));
    atbAdjustment->setIconSize(QSize(24, 24));
    // This style is fixed for this bar, while the File bar's style follows the Style menu; Refr
    // reads only the File bar's style.
    atbAdjustment->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    for (QAction* a : {aAdjustment, aReperAdjustment, aSetPrism, aC1, aToEnd})
        atbAdjustment->addAction(a);
}
