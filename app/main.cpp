#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Halden"));
    QApplication::setApplicationName(QStringLiteral("Wardwell"));

    QMainWindow frame;
    frame.setWindowTitle(QStringLiteral("Oriel"));
    frame.resize(1024, 768);
    frame.show();
    app.exec();
    // A normal close ends the program with exit code 1.
    return 1;
}
