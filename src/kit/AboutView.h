#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedWidget;

namespace ordel {

class SegmentedControl;

/// One component of the Licences tab.
struct License {
    License(QString name, QString licenseType, QString copyright, std::optional<QUrl> url, QString licenseText)
        : name(std::move(name)), licenseType(std::move(licenseType)), copyright(std::move(copyright)),
          url(std::move(url)), licenseText(std::move(licenseText)) {}
    QUuid id = QUuid::createUuid();
    QString name;
    QString licenseType;
    QString copyright;
    std::optional<QUrl> url;
    QString licenseText;
};

/// A tab of the caller's between the About tab and the Licences tab.
struct AboutTab {
    QUuid id = QUuid::createUuid();
    QString title;
    std::function<QWidget*()> content;
};

struct AboutLink {
    QString label;
    QUrl url;
};

struct AboutCopyright {
    QString text;
    std::optional<QUrl> url;
};

/// Standard licence texts (paragraphs separated by one empty line, no title, no copyright line).
namespace LicenseTexts {
QString mit();
QString apache();
QString isc();
QString bsd3Clause();
/// A notice for libraries under the GNU Lesser General Public License, with where its full
/// text and the library's source are found.
QString lgplNotice();
} // namespace LicenseTexts

/// Everything the About view shows; every text already localised.
struct AboutInputs {
    QString appName;
    QString version;
    QString description;
    std::optional<AboutLink> website;
    std::optional<AboutLink> support;
    std::optional<AboutCopyright> copyright;
    QList<License> licenses;
    QList<AboutTab> extraTabs;
    QString aboutTabLabel;
    QString licensesTabLabel;
    int height = 460;
};

/// "0.1 (1)"-style version text: the short version, then the build number in brackets, each
/// replaced by its default ("0.1", "1") when missing.
QString versionText(const std::optional<QString>& shortVersion, const std::optional<QString>& build);

/// The ready-made About panel: icon, name and version; a switcher between the About tab, the
/// caller's tabs and the Licences tab; the selected tab below. Links open in the desktop's
/// handler for their address.
class AboutView : public QWidget {
    Q_OBJECT

public:
    explicit AboutView(AboutInputs inputs, QWidget* parent = nullptr);

    /// The version and build number of this build.
    static QString defaultVersion();
    /// The switcher's titles: About, the extra tabs, then Licences when there are licences.
    static QStringList tabTitles(const AboutInputs& inputs);

    int selection() const { return selection_; }
    void setSelection(int index);
    /// The switcher; null when there is only one tab.
    SegmentedControl* switcher() const { return switcher_; }

signals:
    void linkActivated(const QUrl& url);

private:
    QWidget* buildHeader();
    QWidget* buildAboutTab();
    QWidget* buildLicensesTab();
    void openLink(const QUrl& url);

    AboutInputs inputs_;
    int selection_ = 0;
    SegmentedControl* switcher_ = nullptr;
    QStackedWidget* pages_ = nullptr;
};

} // namespace ordel
