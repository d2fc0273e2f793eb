/*
 * Builds the contact dialog: three clickable link labels for the web site, support mail and sales
 * mail, set in a framed form above a single OK button that accepts the dialog. Link makes each
 * rich-text label, and a click on it goes to the system's handler for that link.
 */
#include "UnitContact.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* Link(const QString& href, const QString& text) {
  // Only the visible text is HTML-escaped; the href is inserted as given, so it must not contain a
  // double quote.
  auto* label = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(href, text.toHtmlEscaped()));
  label->setTextFormat(Qt::RichText);
  label->setOpenExternalLinks(true);
  // TextBrowserInteraction lets the link be reached and followed with the keyboard as well as
  // clicked with the mouse.
  label->setTextInteractionFlags(Qt::TextBrowserInteraction);
  return label;
}

}  // namespace

TfrmContact::TfrmContact(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("联系我们"));
  LinkWebSite = Link(QStringLiteral("https://www.halvorix.example.org/"), QStringLiteral("www.halvorix.example.org"));
  LinkSupport =
      Link(QStringLiteral("mailto:support@halvorix.example.org"), QStringLiteral("support@halvorix.example.org"));
  LinkSales = Link(QStringLiteral("mailto:sales@halvorix.example.org"), QStringLiteral("sales@halvorix.example.org"));

  auto* frame = new QFrame;
  frame->setFrameShape(QFrame::StyledPanel);
  auto* form = new QFormLayout(frame);
  form->addRow(QStringLiteral("网站:"), LinkWebSite);
  form->addRow(QStringLiteral("技术支持:"), LinkSupport);
  form->addRow(QStringLiteral("销售:"), LinkSales);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  btnOK = buttons->button(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame);
  layout->addWidget(buttons);
}
