#pragma once
// What every fuzz target shares: a quiet Qt core application in a private
// temporary home, and small helpers to turn the input into texts and files.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

namespace fuzz {

// Once per process: a private HOME and data folder below the temporary folder,
// a QCoreApplication, and Qt's messages dropped (the parsers log what they
// refuse, which would only slow the run).
void Init();

inline QByteArray Bytes(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// The input as UTF-8 text (invalid sequences become replacement characters,
// as a file read as UTF-8 would).
inline QString Text(const std::uint8_t* data, std::size_t size) { return QString::fromUtf8(Bytes(data, size)); }

// Splits the input at its first byte 0xFF (without one, all of it is the first part).
void Split(const std::uint8_t* data, std::size_t size, QByteArray* first, QByteArray* second);

// Writes bytes to a file of that name in the process's private folder and
// gives its path.
QString WriteFile(const QString& name, const QByteArray& bytes);

// The process's private folder (made by Init).
QString Folder();

}  // namespace fuzz
