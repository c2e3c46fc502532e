// The rack's parameter block: its named indices against the module rows, its defaults and its
// rule for non-finite values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "suite/ParamBlock.hpp"

namespace {

namespace idx = zd::suite::idx;

// Subscripts kModuleParams with each idx constant and compares the symbol of the row it lands on,
// so a row inserted or moved without its constant following fails here. The failing index is
// printed, since the line number is the same for the whole table.
TEST(ParamBlock, NamedIndicesNameTheirRows) {
  const struct {
    std::size_t index;
    const char* symbol;
  } cases[] = {
      {idx::suiteOn, "suite_on"},   {idx::gateOn, "gate_on"},       {idx::micOn, "mic_on"},
      {idx::micHpf, "mic_hpf"},     {idx::compOn, "comp_on"},       {idx::smoothOn, "smooth_on"},
      {idx::softOn, "soft_on"},     {idx::dblOn, "dbl_on"},         {idx::choOn, "cho_on"},
      {idx::widOn, "wid_on"},       {idx::roomOn, "room_on"},       {idx::limOn, "lim_on"},
      {idx::limAuto, "lim_auto"},   {idx::limAmount, "lim_amount"}, {idx::limThr, "lim_thr"},
      {idx::limCeil, "lim_ceil"},   {idx::limRel, "lim_rel"},       {idx::limAutorel, "lim_autorel"},
      {idx::limMakeup, "lim_makeup"}, {idx::limKnee, "lim_knee"},   {idx::limTp, "lim_tp"},
      {idx::vfxOn, "vfx_on"},       {idx::hissOn, "hiss_on"},       {idx::tuneOn, "tune_on"},
      {idx::mbOn, "mb_on"},         {idx::mbBands, "mb_bands"},     {idx::deOn, "de_on"},
      {idx::levOn, "lev_on"},       {idx::levAuto, "lev_auto"},     {idx::levTarget, "lev_target"},
      {idx::levRange, "lev_range"}, {idx::levSpeed, "lev_speed"},   {idx::levGate, "lev_gate"},
      {idx::levAmount, "lev_amount"}, {idx::satOn, "sat_on"},       {idx::balOn, "bal_on"},
      {idx::micAutocut, "mic_autocut"}, {idx::ctxOn, "ctx_on"},     {idx::ctxRole, "ctx_role"},
      {idx::deAfreq, "de_afreq"},   {idx::botOn, "bot_on"},         {idx::tracking, "tracking"},
  };
  for (const auto& c : cases) EXPECT_STREQ(zd::kModuleParams[c.index].symbol, c.symbol) << c.index;
  // Only order1 is named; the other order rows are reached by offset, so the 17 rows must stay
  // consecutive and ascending. The last pass, k = 17, reads row order1 + 16 and expects order_17.
  for (int k = 1; k <= 17; ++k) {
    // The std::string on the right makes EXPECT_EQ compare characters; between two plain C strings
    // it would compare addresses, which is why the table loop uses EXPECT_STREQ.
    EXPECT_EQ(zd::kModuleParams[idx::order1 + k - 1].symbol, "order_" + std::to_string(k));
  }
}

// The same check for the compressor and multiband rows, whose constants must move together with
// the table.
TEST(ParamBlock, CompressorIndicesNameTheirRows) {
  const struct {
    std::size_t index;
    const char* symbol;
  } cases[] = {
      {idx::compModel, "comp_model"}, {idx::compThr, "comp_thr"},       {idx::compRatio, "comp_ratio"},
      {idx::compAtt, "comp_att"},     {idx::compRel, "comp_rel"},       {idx::compAutorel, "comp_autorel"},
      {idx::compKnee, "comp_knee"},   {idx::compMakeup, "comp_makeup"}, {idx::compAutomk, "comp_automk"},
      {idx::compMix, "comp_mix"},     {idx::compDet, "comp_det"},       {idx::compSchp, "comp_schp"},
      {idx::compScemph, "comp_scemph"}, {idx::compRange, "comp_range"}, {idx::compColor, "comp_color"},
      {idx::mbAuto, "mb_auto"},       {idx::mbModel, "mb_model"},       {idx::mbAmount, "mb_amount"},
      {idx::mbRatio, "mb_ratio"},     {idx::mbAttack, "mb_attack"},     {idx::mbRelease, "mb_release"},
      {idx::mbKnee, "mb_knee"},       {idx::mbMakeup, "mb_makeup"},     {idx::mbMix, "mb_mix"},
      {idx::mbLow, "mb_low"},         {idx::mbHigh, "mb_high"},         {idx::mbRange, "mb_range"},
  };
  for (const auto& c : cases) EXPECT_STREQ(zd::kModuleParams[c.index].symbol, c.symbol) << c.index;
  // Trims and thresholds are two separate runs of 16 consecutive rows, each reached from its first
  // index: k = 16 reads mbTrim1 + 15 and mbThr1 + 15.
  for (int k = 1; k <= 16; ++k) {
    EXPECT_EQ(zd::kModuleParams[idx::mbTrim1 + k - 1].symbol, "mb_trim" + std::to_string(k));
    EXPECT_EQ(zd::kModuleParams[idx::mbThr1 + k - 1].symbol, "mb_thr" + std::to_string(k));
  }
}

TEST(ParamBlock, DefaultsAreTheDefaultColumnAndNonFiniteValuesFallBackToThem) {
  const zd::suite::ParamBlock defaults = zd::suite::ParamBlock::defaults();
  // Exact equality on every row: a default has to be the table's value unchanged, and a NaN in the
  // default column would fail too, because NaN never equals itself.
  for (std::size_t i = 0; i < zd::suite::ParamBlock::kSize; ++i) EXPECT_EQ(defaults[i], zd::kModuleParams[i].def);

  zd::suite::ParamBlock block = defaults;
  // NaN and the two infinities go into three different rows, so a replacement that caught only
  // NaN, or only one sign of infinity, would fail.
  block[idx::levTarget] = std::numeric_limits<float>::quiet_NaN();
  block[idx::order1] = std::numeric_limits<float>::infinity();
  block[idx::mbBands] = -std::numeric_limits<float>::infinity();
  block[idx::levRange] = 500.0f;  // out of range but finite: kept
  block.replaceNonFinite();
  // The expected value comes from the same row of the table, so changing a default there needs no
  // edit here.
  EXPECT_EQ(block[idx::levTarget], zd::kModuleParams[idx::levTarget].def);
  EXPECT_EQ(block[idx::order1], zd::kModuleParams[idx::order1].def);
  EXPECT_EQ(block[idx::mbBands], zd::kModuleParams[idx::mbBands].def);
  EXPECT_EQ(block[idx::levRange], 500.0f);
}

}  // namespace
