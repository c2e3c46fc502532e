// The window draws a frame only when its picture differs from the one on the screen: the
// same frame again is not drawn; a moved vertex, another colour, another texture, another
// clip rectangle or another framebuffer size is. Built on a window-less Dear ImGui context.
#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>

#include "host/window/PictureMemory.hpp"

namespace {

class PictureMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    context = ImGui::CreateContext();
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(320, 200);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(1)));
  }
  void TearDown() override { ImGui::DestroyContext(context); }

  // One frame drawing a rectangle and a line of text; `vary` may change what it draws.
  bool frame(const std::function<void(ImDrawList*)>& vary = nullptr, int fbWidth = 320) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(ImVec2(10, 10), ImVec2(60, 40), IM_COL32(200, 40, 40, 255));
    ImGui::TextUnformatted("0:01.5 / 0:04.4");
    if (vary) vary(dl);
    ImGui::End();
    ImGui::Render();
    return memory.changed(*ImGui::GetDrawData(), fbWidth, 200);
  }

  ImGuiContext* context = nullptr;
  DISTRHO::PictureMemory memory;
};

TEST_F(PictureMemory, OnlyAChangedPictureCountsAsChanged) {
  EXPECT_TRUE(frame()) << "the first picture is always new";
  EXPECT_FALSE(frame()) << "the same picture again";
  EXPECT_FALSE(frame());

  struct Case {
    const char* name;
    std::function<void(ImDrawList*)> vary;
  };
  const Case cases[] = {
      {"a play head a fraction of a pixel on",
       [](ImDrawList* dl) { dl->AddLine(ImVec2(100.25f, 0), ImVec2(100.25f, 50), IM_COL32_WHITE, 1.5f); }},
      {"the same line a little further", [](ImDrawList* dl) { dl->AddLine(ImVec2(100.5f, 0), ImVec2(100.5f, 50), IM_COL32_WHITE, 1.5f); }},
      {"the same line in another colour",
       [](ImDrawList* dl) { dl->AddLine(ImVec2(100.5f, 0), ImVec2(100.5f, 50), IM_COL32(255, 255, 254, 255), 1.5f); }},
      {"another texture",
       [](ImDrawList* dl) {
         dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(7)), ImVec2(0, 0), ImVec2(8, 8));
       }},
      {"the same image from another texture",
       [](ImDrawList* dl) {
         dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(8)), ImVec2(0, 0), ImVec2(8, 8));
       }},
      {"the same image clipped",
       [](ImDrawList* dl) {
         dl->PushClipRect(ImVec2(0, 0), ImVec2(4, 4));
         dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(8)), ImVec2(0, 0), ImVec2(8, 8));
         dl->PopClipRect();
       }},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(frame(c.vary)) << c.name;
    EXPECT_FALSE(frame(c.vary)) << c.name << ", drawn again";
  }
  EXPECT_TRUE(frame()) << "back to the first picture";
  EXPECT_TRUE(frame(nullptr, 640)) << "another framebuffer size";
  EXPECT_FALSE(frame(nullptr, 640));
  memory.forget();
  EXPECT_TRUE(frame(nullptr, 640)) << "after forget the picture must be drawn again";
}

// A picture that differs only in a moved line says where: around the line's old and new
// places, not the whole window; one that adds or drops anything is new as a whole.
TEST_F(PictureMemory, AMovedLineDamagesOnlyItsOldAndNewPlaces) {
  const auto head = [](float x) {
    return [x](ImDrawList* dl) { dl->AddLine(ImVec2(x, 60), ImVec2(x, 120), IM_COL32_WHITE, 1.5f); };
  };
  ASSERT_TRUE(frame(head(100)));
  EXPECT_TRUE(memory.damage().whole) << "the first picture";
  ASSERT_TRUE(frame(head(103)));
  const DISTRHO::PictureDamage moved = memory.damage();
  ASSERT_FALSE(moved.whole);
  EXPECT_LE(moved.min.x, 100.0f - 0.75f);
  EXPECT_GE(moved.max.x, 103.0f + 0.75f);
  EXPECT_LE(moved.min.y, 60.5f);  // Dear ImGui puts a line on pixel centres
  EXPECT_GE(moved.max.y, 120.0f);
  EXPECT_LT(moved.max.x - moved.min.x, 10.0f) << "the rectangle stays near the line";
  EXPECT_LT(moved.max.y - moved.min.y, 70.0f);
  // The rectangle and the text drawn before the line did not move and are not in it.
  EXPECT_GT(moved.min.y, 40.0f);

  ASSERT_TRUE(frame([](ImDrawList* dl) {
    dl->AddLine(ImVec2(103, 60), ImVec2(103, 120), IM_COL32_WHITE, 1.5f);
    dl->AddLine(ImVec2(200, 60), ImVec2(200, 120), IM_COL32_WHITE, 1.5f);
  }));
  EXPECT_TRUE(memory.damage().whole) << "a line more";
  ASSERT_TRUE(frame(head(103)));
  EXPECT_TRUE(memory.damage().whole) << "a line less";
  memory.forget();
  ASSERT_TRUE(frame(head(103)));
  EXPECT_TRUE(memory.damage().whole) << "after forget";
}

}  // namespace
