// Writes the user guide as a PDF from its Markdown text: guidewriter <guide.md> <out.pdf> [fontdir]
// With a font folder, the guide is set in Fira Sans when its files are there.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

#include <cstdio>
#include <cstdlib>

// Scales every picture of the guide to a fixed share of the text width (tall ones to a fixed
// height), keeping its aspect.
static void fitPictures(QTextDocument *doc, const QString &baseDir)
{
    const qreal maxWidth = 440; // in the document's units; the text column is about 480 wide
    const qreal maxHeight = 330;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat image = fragment.charFormat().toImageFormat();
            const QImage picture(QDir(baseDir).filePath(image.name()));
            if (picture.isNull()) {
                std::fprintf(stderr, "guidewriter: cannot read the picture %s\n",
                             qPrintable(image.name()));
                std::exit(1);
            }
            // Handed to the document itself: printing lays out a copy that would not find the file.
            doc->addResource(QTextDocument::ImageResource, QUrl(image.name()), picture);
            const qreal width = qMin(maxWidth, maxHeight * picture.width() / picture.height());
            image.setWidth(width);
            image.setHeight(width * picture.height() / picture.width());
            QTextCursor cursor(doc);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(image);
        }
    }
}

// With SOURCE_DATE_EPOCH set (a package build), the creation date that the PDF writer takes from
// the clock becomes that time, so two builds of the same tree give the same file. The new date has
// the old one's length, in the same form, so the file's cross-reference offsets stay right.
static bool fixCreationDate(const QString &path)
{
    const QByteArray epoch = qgetenv("SOURCE_DATE_EPOCH");
    if (epoch.isEmpty())
        return true;
    bool ok = false;
    const qint64 seconds = epoch.toLongLong(&ok);
    if (!ok) {
        std::fprintf(stderr, "guidewriter: SOURCE_DATE_EPOCH is no number: %s\n", epoch.constData());
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray pdf = file.readAll();
    const QByteArray key("/CreationDate (D:");
    const qsizetype at = pdf.indexOf(key);
    const qsizetype end = at < 0 ? -1 : pdf.indexOf(')', at);
    if (end < 0) {
        std::fprintf(stderr, "guidewriter: no creation date in %s\n", qPrintable(path));
        return false;
    }
    const qsizetype start = at + key.size();
    const qsizetype length = end - start;
    QByteArray date = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)
                              .toString(QStringLiteral("yyyyMMddhhmmss"))
                              .toLatin1();
    if (length == date.size() + 1)
        date += 'Z';
    else if (length == date.size() + 7)
        date += "+00'00'";
    if (date.size() != length) {
        std::fprintf(stderr, "guidewriter: creation date of unknown form in %s\n", qPrintable(path));
        return false;
    }
    pdf.replace(start, length, date);
    return file.seek(0) && file.write(pdf) == pdf.size();
}

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: guidewriter guide.md out.pdf [fontdir]\n");
        return 2;
    }
    QFile source(args.at(1));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "guidewriter: cannot read %s\n", qPrintable(args.at(1)));
        return 1;
    }

    QFont font(QStringLiteral("Sans Serif"), 10);
    if (args.size() > 3) {
        const int id = QFontDatabase::addApplicationFont(
                QDir(args.at(3)).filePath("FiraSans-Regular.ttf"));
        QFontDatabase::addApplicationFont(QDir(args.at(3)).filePath("FiraSans-Bold.ttf"));
        if (id >= 0)
            font = QFont(QFontDatabase::applicationFontFamilies(id).value(0), 10);
    }

    const QString out = args.at(2);
    const QString partial = out + QStringLiteral(".part");
    {
        QPdfWriter writer(partial);
        writer.setTitle(QStringLiteral("Ombrel User Guide"));
        writer.setCreator(QStringLiteral("Ombrel"));
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter));
        QTextDocument doc;
        doc.setDefaultFont(font);
        // Pictures are named relative to the guide's own folder and set to the text's width.
        doc.setBaseUrl(QUrl::fromLocalFile(QFileInfo(args.at(1)).absolutePath() + QLatin1Char('/')));
        doc.setMarkdown(QString::fromUtf8(source.readAll()));
        fitPictures(&doc, QFileInfo(args.at(1)).absolutePath());
        doc.print(&writer);
    }
    if (!fixCreationDate(partial))
        return 1;
    QFile::remove(out);
    if (!QFile::rename(partial, out)) {
        std::fprintf(stderr, "guidewriter: cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}
