// Small inline XML fixtures for the style tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "vaxo_core/xml/xml.h"

namespace engine::styles::testing {

inline vaxo_core::xml::Element xml(std::string_view text) {
    auto doc = vaxo_core::xml::parse(text);
    EXPECT_TRUE(doc.ok()) << (doc.ok() ? "" : doc.message()) << " for " << text;
    return doc.ok() ? std::move(doc).value().root : vaxo_core::xml::Element{};
}

// A w:styles part holding `body`.
inline std::string styles_part(std::string_view body) {
    return "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">" +
           std::string(body) + "</w:styles>";
}

// A theme with Calibri Light / Calibri, a CJK minor font and the usual colours.
inline constexpr std::string_view kTheme =
    R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:themeElements>
  <a:clrScheme name="Office">
    <a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1>
    <a:lt1><a:sysClr val="window" lastClr="FFFFFF"/></a:lt1>
    <a:dk2><a:srgbClr val="44546A"/></a:dk2>
    <a:accent1><a:srgbClr val="4472C4"/></a:accent1>
    <a:hlink><a:srgbClr val="0563C1"/></a:hlink>
  </a:clrScheme>
  <a:fontScheme name="Office">
    <a:majorFont><a:latin typeface="Calibri Light"/><a:ea typeface=""/><a:cs typeface="Times New Roman"/></a:majorFont>
    <a:minorFont><a:latin typeface="Calibri"/><a:ea typeface="MS Mincho"/><a:cs typeface="Arial"/></a:minorFont>
  </a:fontScheme></a:themeElements></a:theme>)";

}  // namespace engine::styles::testing
