// Writes the user guide as a PDF from its Markdown text: guidewriter <guide.md> <out.pdf> [fontdir]
// With a font folder, the guide is set in Fira Sans when its files are there.
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPdfWriter>
#include <QTextDocument>

#include <cstdio>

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
        const int id = QFontDatabase::addApplicationFont(QDir(args.at(3)).filePath("FiraSans-Regular.ttf"));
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
        doc.setMarkdown(QString::fromUtf8(source.readAll()));
        doc.print(&writer);
    }
    QFile::remove(out);
    if (!QFile::rename(partial, out)) {
        std::fprintf(stderr, "guidewriter: cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}
