// The reference windows of bench/startup.py. Without arguments: one plain Qt
// Quick window of the updater's size and colour, and nothing else. With
// --controls: the same as an ApplicationWindow that loads the modules the
// updater's window needs (Quick Controls with Fusion, Layouts, Qt Labs
// Platform), to tell the cost of those modules from the updater's own.
#include <QGuiApplication>
#include <QQmlApplicationEngine>

#include <cstring>

int main(int argc, char* argv[])
{
    const bool controls = argc > 1 && std::strcmp(argv[1], "--controls") == 0;
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    if (controls) {
        engine.loadData("import QtQuick\n"
                        "import QtQuick.Controls\n"
                        "import QtQuick.Controls.Fusion\n"
                        "import QtQuick.Layouts\n"
                        "import Qt.labs.platform as Labs\n"
                        "ApplicationWindow {\n"
                        "  width: 600; height: 322; visible: true; color: \"#EFEFEE\"\n"
                        "  Labs.MenuBar { Labs.Menu { title: \"Help\"; Labs.MenuItem { text: \"About\" } } }\n"
                        "  RowLayout { anchors.fill: parent; Label { text: \"Label\" } Button { text: \"QUIT\" } }\n"
                        "}\n");
    } else {
        engine.loadData("import QtQuick\n"
                        "Window { width: 600; height: 322; visible: true; color: \"#EFEFEE\" }\n");
    }
    if (engine.rootObjects().isEmpty())
        return -1;
    return app.exec();
}
