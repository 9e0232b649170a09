// Theme: the values every drawing reads: four text sizes, five spacing
// steps, three corner radii, the interface scale and the colour roles.
//
// Plain values; the defaults are the light theme. Colors::on_accent and
// Colors::accent_chip_on pick colours that keep a WCAG contrast ratio of at
// least 3.0 against the accent and the surface.
#pragma once

#include "runtime/draw/color.h"

namespace orvo {

// WCAG 2 relative luminance of the colour's RGB (alpha ignored).
double relative_luminance(Color color);
// WCAG 2 contrast ratio of two opaque colours, 1 to 21.
double contrast_ratio(Color a, Color b);

struct Colors {
  static constexpr double kMinContrast = 3.0;

  Color background = Color::hex(0xffffff);       // window, grid, popups
  Color surface = Color::hex(0xf3f4f6);          // toolbar, header bars, scrollbar tracks
  Color surface_raised = Color::hex(0xffffff);   // cards and panels above the surface
  Color accent = Color::hex(0x1a73e8);
  Color text = Color::hex(0x1f2328);
  Color muted_text = Color::hex(0x5f6368);
  Color faint_text = Color::hex(0x9aa0a6);
  Color error = Color::hex(0xc5221f);
  Color grid_lines = Color::hex(0xb8bcc2);       // drawn at alpha x 0.5
  Color scrollbar_thumb = Color::hex(0xc1c5cb);
  Color border = Color::hex(0xd7dade);           // panel and field outlines
  Color hover = Color::hex(0xe8eaed);            // ground of a hovered control
  Color shadow = Color::hex_rgba(0x0000002e);
  Color scrim = Color::hex(0x000000);            // under modal panels, at an alpha
  Color bubble = Color::hex(0x2b2f33);           // the status pill's ground
  Color on_bubble = Color::hex(0xf5f6f7);        // its text

  // Text and marks on an accent fill: white when it contrasts with the
  // accent by 3.0 or more, else the text colour.
  Color on_accent() const;
  // The fill of a chip that is on: the accent when it contrasts with the
  // surface by 3.0 or more, else the accent darkened until it does.
  Color accent_chip_on() const;
  static Color on_accent(Color accent, Color dark_text);
  static Color accent_chip_on(Color accent, Color ground);
};

struct Theme {
  // Text sizes, smallest first.
  float caption = 10.0f;
  float body = 12.0f;
  float input = 14.0f;
  float heading = 16.0f;
  // Spacing steps.
  double space_xs = 4.0;
  double space_sm = 8.0;
  double space_md = 12.0;
  double space_lg = 16.0;
  double space_xl = 24.0;
  // Corner radii: buttons, fields, chips and tabs; cards, menus and popups; the settings panel.
  double control_radius = 6.0;
  double card_radius = 10.0;
  double dialog_radius = 14.0;
  // The host's interface scale.
  double ui_scale = 1.0;
  Colors colors;
};

namespace launch {
// The theme of screenshots: the light theme at scale 1, the same on every machine.
Theme shot_theme();
}  // namespace launch

}  // namespace orvo
