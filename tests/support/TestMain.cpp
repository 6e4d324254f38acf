#include <QApplication>
#include <gtest/gtest.h>

#include "support/TestEnv.h"

int main(int argc, char** argv)
{
    testsupport::PrepareEnvironment();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Halden"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
