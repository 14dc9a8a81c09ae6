#pragma once

#include "app/AboutContent.h"
#include "kit/AboutView.h"

#include <QWidget>

namespace ordel {

/// The kit's view inputs for the application's About content (the kit's default version, the
/// kit's licence texts).
AboutInputs aboutInputs(const AboutContent& content);

/// The About window (object name "about"): one at a time; showing it again raises it.
class AboutWindow : public QWidget {
    Q_OBJECT

public:
    explicit AboutWindow(const AboutContent& content, QWidget* parent = nullptr);

    AboutView* view() const { return view_; }

    /// Shows the one About window, creating it when none is open.
    static AboutWindow* showWindow(const AboutContent& content);

private:
    AboutView* view_;
};

} // namespace ordel
