// SPDX-FileCopyrightText: 2026 The K2N developers
// SPDX-License-Identifier: MIT
// Renders resources/icons/k2n.svg into the PNG sizes a desktop looks for:
//   k2n_render_icons <svg> <output folder>
// writes <output folder>/<n>x<n>/k2n.png for every size of the icon. Run it
// by hand after changing the drawing and commit the PNGs.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

#include "icon.h"

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QStringList args = QGuiApplication::arguments();
  QTextStream err(stderr);
  constexpr int kArgumentCount = 3;
  if (args.size() != kArgumentCount) {
    err << "usage: k2n_render_icons <svg> <output folder>\n";
    return 2;
  }
  QSvgRenderer renderer(args.at(1));
  if (!renderer.isValid()) {
    err << "cannot read " << args.at(1) << "\n";
    return 1;
  }
  const QDir out(args.at(2));
  for (const int size : k2n::window::kIconSizes) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setRenderHint(QPainter::TextAntialiasing);
      renderer.render(&painter);
    }
    const QString folder = QStringLiteral("%1x%1").arg(size);
    if (!out.mkpath(folder) || !image.save(out.filePath(folder + QStringLiteral("/k2n.png")))) {
      err << "cannot write " << out.filePath(folder) << "\n";
      return 1;
    }
  }
  return 0;
}
