#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Fernwake"));
    QApplication::setOrganizationName(QStringLiteral("Fernwake"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Fernwake"));
    window.resize(1100, 720);
    window.show();
    return app.exec();
}
