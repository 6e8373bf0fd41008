// Decoding of the text files the programs read (settings, language and playlist files):
// UTF-8 where the bytes are UTF-8, otherwise Windows-1252 as older files were written.
#pragma once

#include <QByteArray>
#include <QString>

// UTF-8 (a leading byte-order mark is dropped) when the bytes are valid UTF-8 as a whole,
// otherwise every byte decoded as Windows-1252.
QString decodeUtf8OrWindows1252(const QByteArray& bytes);

// Every byte as Windows-1252. The five bytes that code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the control characters of the same value.
QString decodeWindows1252(const QByteArray& bytes);
