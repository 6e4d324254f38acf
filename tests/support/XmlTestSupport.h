#pragma once
// Documents in tests: a text that must parse.

#include <gtest/gtest.h>

#include <QString>

#include "common/XmlHelpers.h"

namespace testsupport {

// The document of text; a failure of the test when it does not parse.
inline XmlDocument ParseXml(const QString& text)
{
    XmlDocument document;
    EXPECT_EQ(LoadXmlString(text, &document), S_OK) << text.toStdString();
    return document;
}

}  // namespace testsupport
