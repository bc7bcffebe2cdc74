// SPDX-FileCopyrightText: 2026 Blindvakten developers
// SPDX-License-Identifier: GPL-3.0-or-later
//
// The executable's Windows resources as Windows reads them (this test carries
// the program's own, res/windows/blindvakten.rc.in): the icon image Windows picks for
// each size it draws, the version information Explorer's Details tab shows,
// and the versions of Windows the manifest declares.
#include <QtTest>

#include <windows.h>

#include <cstring>

namespace {

// The resource types by number, the same whether or not UNICODE is defined.
const wchar_t *const IconType = MAKEINTRESOURCEW(3);
const wchar_t *const IconGroupType = MAKEINTRESOURCEW(14);
const wchar_t *const ManifestType = MAKEINTRESOURCEW(24);

// The size an icon image says it is: a PNG's header, or a bitmap's (whose
// height counts the image and its mask).
QSize ImageSize(const BYTE *AData, DWORD ASize)
{
    static const BYTE PngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (ASize >= 24 && std::memcmp(AData, PngSignature, sizeof PngSignature) == 0) {
        const auto bigEndian = [AData](int AOffset) {
            return (AData[AOffset] << 24) | (AData[AOffset + 1] << 16) | (AData[AOffset + 2] << 8) | AData[AOffset + 3];
        };
        return QSize(bigEndian(16), bigEndian(20));
    }
    if (ASize < sizeof(BITMAPINFOHEADER)) {
        return QSize();
    }
    BITMAPINFOHEADER header;
    std::memcpy(&header, AData, sizeof header);
    return QSize(header.biWidth, header.biHeight / 2);
}

// The resource's bytes in this executable.
QByteArray Resource(const wchar_t *AName, const wchar_t *AType)
{
    const HMODULE module = GetModuleHandleW(nullptr);
    const HRSRC found = FindResourceW(module, AName, AType);
    if (!found) {
        return QByteArray();
    }
    const auto *data = static_cast<const char *>(LockResource(LoadResource(module, found)));
    return QByteArray(data, static_cast<int>(SizeofResource(module, found)));
}

} // namespace

class TestWinResources : public QObject
{
    Q_OBJECT

private slots:
    void iconPickedForEachSize_data();
    void iconPickedForEachSize();
    void versionInformation_data();
    void versionInformation();
    void supportedWindows_data();
    void supportedWindows();
};

void TestWinResources::iconPickedForEachSize_data()
{
    QTest::addColumn<QSize>("asked");
    // The Start menu and Explorer's small views, "Apps and features", the
    // desktop, Explorer's large views; and the designed picture, by its size.
    for (const int side : {16, 20, 24, 32, 48, 256}) {
        QTest::addRow("%d x %d", side, side) << QSize(side, side);
    }
    QTest::newRow("26 x 32, as designed") << QSize(26, 32);
}

void TestWinResources::iconPickedForEachSize()
{
    QFETCH(QSize, asked);
    const QByteArray group = Resource(L"IDI_ICON1", IconGroupType);
    QVERIFY2(!group.isEmpty(), "the executable has no icon IDI_ICON1");
    auto *directory = reinterpret_cast<BYTE *>(const_cast<char *>(group.constData()));
    const int id = LookupIconIdFromDirectoryEx(directory, TRUE, asked.width(), asked.height(), LR_DEFAULTCOLOR);
    QVERIFY2(id != 0, "Windows picked no image");
    const QByteArray image = Resource(MAKEINTRESOURCEW(id), IconType);
    QVERIFY(!image.isEmpty());
    // Drawn at the size it was made for, not stretched from another.
    QCOMPARE(ImageSize(reinterpret_cast<const BYTE *>(image.constData()), static_cast<DWORD>(image.size())), asked);
}

void TestWinResources::versionInformation_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("LegalCopyright") << "LegalCopyright"
                                    << "Copyright (C) 2026 Blindvakten developers";
    QTest::newRow("CompanyName") << "CompanyName"
                                 << "Blindvakten";
    QTest::newRow("ProductName") << "ProductName"
                                 << "Blindvakten";
    QTest::newRow("OriginalFilename") << "OriginalFilename"
                                      << "blindvakten.exe";
}

void TestWinResources::versionInformation()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // As Explorer reads it: from the file, in the language and code page the
    // file names as its own.
    wchar_t path[MAX_PATH];
    QVERIFY(GetModuleFileNameW(nullptr, path, MAX_PATH) > 0);
    const DWORD size = GetFileVersionInfoSizeW(path, nullptr);
    QVERIFY2(size > 0, "the executable has no version information");
    QByteArray info(static_cast<int>(size), '\0');
    QVERIFY(GetFileVersionInfoW(path, 0, size, info.data()));
    struct TTranslation
    {
        WORD FLanguage;
        WORD FCodePage;
    };
    TTranslation *translation = nullptr;
    UINT length = 0;
    QVERIFY(
        VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void **>(&translation), &length));
    QVERIFY(length >= sizeof(TTranslation));
    const QString block = QStringLiteral("\\StringFileInfo\\%1%2\\%3")
                              .arg(translation->FLanguage, 4, 16, QLatin1Char('0'))
                              .arg(translation->FCodePage, 4, 16, QLatin1Char('0'))
                              .arg(name);
    wchar_t *value = nullptr;
    const auto *query = reinterpret_cast<const wchar_t *>(block.utf16());
    QVERIFY2(VerQueryValueW(info.data(), query, reinterpret_cast<void **>(&value), &length),
             qPrintable(block + QStringLiteral(" is missing")));
    QCOMPARE(QString::fromWCharArray(value), expected);
}

void TestWinResources::supportedWindows_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("declared");
    QTest::newRow("Windows 10 and 11") << "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}" << true;
    QTest::newRow("Windows 8.1") << "{1f676c76-80e1-4239-95bb-83d0f6d0da78}" << false;
    QTest::newRow("Windows 8") << "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}" << false;
    QTest::newRow("Windows 7") << "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}" << false;
}

void TestWinResources::supportedWindows()
{
    QFETCH(QString, id);
    QFETCH(bool, declared);
    // The manifest Windows reads at start: resource 1 of type RT_MANIFEST.
    const QByteArray manifest = Resource(MAKEINTRESOURCEW(1), ManifestType);
    QVERIFY2(manifest.contains("<supportedOS "), "the manifest declares no Windows version");
    QCOMPARE(manifest.contains(QStringLiteral("<supportedOS Id=\"%1\"/>").arg(id).toUtf8()), declared);
}

QTEST_APPLESS_MAIN(TestWinResources)
#include "tst_WinResources.moc"
