/*
 * Creates the application object, sets its names and the prompt handling, then leaves the exit
 * code to Run.
 */
#include <QApplication>

#include "app/HeadlessPrompt.h"
#include "app/Placement.h"
#include "app/Run.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Halden"));
    QApplication::setApplicationName(QStringLiteral("Wardwell"));
    UseHeadlessPromptWhenNeeded();
    return Run(QApplication::arguments(), SW_SHOWNORMAL);
}
