// The settings dialog's ImGui view. Positions and sizes are the dialog's layout in client
// pixels; controls inside a group box are placed relative to it.
#include "input/SettingsDialogView.h"

#include "base/Windows1252.h"

#include <imgui.h>

#include <cmath>

namespace {

// Draws the TSettingsDialog model as a fixed-layout ImGui window at client-pixel positions and
// feeds user input back. Drop-down choices reach the model through callbacks while drawing, check
// boxes write its booleans by reference, and the three picture buttons only report a click so the
// caller can run PressSettingsDialogButton after the frame. Model text is stored in an 8-bit code
// page and is converted to UTF-8 each time it is drawn. ApplySettingsDialogStyle sets the padding
// and colours this layout's heights assume. EtchDark and EtchLight are the two lines of each
// group-box frame.
const ImU32 EtchDark = IM_COL32(160, 160, 160, 255);
const ImU32 EtchLight = IM_COL32(255, 255, 255, 255);

ImVec2 Add(ImVec2 a, ImVec2 b) {
    return ImVec2(a.x + b.x, a.y + b.y);
}

// A group box: an etched frame whose top line is broken by the caption.
void GroupBox(const char* caption, ImVec2 position, ImVec2 size) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 origin = Add(ImGui::GetWindowPos(), position);
    // The frame's top line sits half a font height down, so it runs through the caption's middle.
    // With the 12-pixel font that is 6 pixels.
    const float captionHalf = ImGui::GetFontSize() * 0.5f;
    const ImVec2 topLeft(origin.x, origin.y + captionHalf);
    // The -1 keeps the frame inside the given size: a 249-wide box spans 0 to 248 from its origin.
    const ImVec2 bottomRight(origin.x + size.x - 1, origin.y + size.y - 1);
    // The light rectangle is drawn 1 pixel right and down, then the dark one over it. The light
    // line therefore shows only beside each dark one, which gives the etched look.
    draw->AddRect(Add(topLeft, ImVec2(1, 1)), Add(bottomRight, ImVec2(1, 1)), EtchLight);
    draw->AddRect(topLeft, bottomRight, EtchDark);
    const ImVec2 textSize = ImGui::CalcTextSize(caption);
    const ImVec2 textPosition(origin.x + 8, origin.y);
    // The caption's rectangle is filled with the window background, 2 pixels wider on each side.
    // This erases the frame's top line there and breaks it for the caption.
    draw->AddRectFilled(ImVec2(textPosition.x - 2, textPosition.y),
                        Add(textPosition, ImVec2(textSize.x + 2, textSize.y)),
                        ImGui::GetColorU32(ImGuiCol_WindowBg));
    draw->AddText(textPosition, ImGui::GetColorU32(ImGuiCol_Text), caption);
}

void Label(ImVec2 position, const std::string& text) {
    ImGui::SetCursorPos(position);
    // Model strings are in the 8-bit code page, so each is converted before ImGui, which expects
    // UTF-8.
    ImGui::TextUnformatted(Windows1252ToUtf8(text).c_str());
}

// A drop-down list at a position with a width; returns after forwarding a choice.
template <typename TChoose>
void DropDown(const char* id, ImVec2 position, float width, const TDropDownList& list, TChoose choose) {
    ImGui::SetCursorPos(position);
    ImGui::SetNextItemWidth(width);
    // A disabled list still shows its text but cannot be opened, so the keyboard captions cannot
    // be changed.
    ImGui::BeginDisabled(!list.Enabled);
    const std::string preview = Windows1252ToUtf8(list.Text());
    if (ImGui::BeginCombo(id, preview.c_str())) {
        for (int i = 0; i < static_cast<int>(list.Items.size()); ++i) {
            // PushID(i) keeps the selectables' IDs distinct even when two entries have the same
            // text.
            ImGui::PushID(i);
            if (ImGui::Selectable(Windows1252ToUtf8(list.Items[i]).c_str(), i == list.ItemIndex))
                choose(i);
            if (i == list.ItemIndex)
                ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();
}

enum class TPicture { Run, Reset, Quit };

// The button pictures: a green tick (save and run), a blue circular arrow (reset), a red
// cross (save and quit), each in a 16 x 16 pixel square.
void DrawPicture(ImDrawList* draw, TPicture picture, ImVec2 corner) {
    switch (picture) {
    case TPicture::Run: {
        const ImVec2 points[] = {Add(corner, ImVec2(2.5f, 8.5f)), Add(corner, ImVec2(6.0f, 12.5f)),
                                 Add(corner, ImVec2(13.5f, 3.5f))};
        draw->AddPolyline(points, 3, IM_COL32(24, 140, 40, 255), ImDrawFlags_None, 2.4f);
        break;
    }
    case TPicture::Reset: {
        const ImVec2 centre = Add(corner, ImVec2(8.0f, 8.5f));
        const ImU32 blue = IM_COL32(30, 90, 200, 255);
        // The arc runs from -0.6 to 4.3 radians. That leaves a gap of 2π - 4.9 ≈ 1.38 radians
        // (about 79 degrees) where the arrow head sits.
        draw->PathArcTo(centre, 5.0f, -0.6f, 4.3f, 16);
        draw->PathStroke(blue, ImDrawFlags_None, 2.0f);
        // Arrow head at the arc's start, pointing along the turn.
        const ImVec2 tip(centre.x + 5.0f * std::cos(-0.6f), centre.y + 5.0f * std::sin(-0.6f));
        draw->AddTriangleFilled(Add(tip, ImVec2(-3.5f, -2.5f)), Add(tip, ImVec2(3.0f, -3.5f)),
                                Add(tip, ImVec2(1.0f, 3.0f)), blue);
        break;
    }
    case TPicture::Quit: {
        const ImU32 red = IM_COL32(200, 30, 30, 255);
        draw->AddLine(Add(corner, ImVec2(3.5f, 3.5f)), Add(corner, ImVec2(12.5f, 12.5f)), red, 2.4f);
        draw->AddLine(Add(corner, ImVec2(12.5f, 3.5f)), Add(corner, ImVec2(3.5f, 12.5f)), red, 2.4f);
        break;
    }
    }
}

// A button with a picture left of its caption, both centred together.
bool PictureButton(const char* caption, TPicture picture, ImVec2 position, ImVec2 size) {
    ImGui::SetCursorPos(position);
    ImGui::PushID(caption);
    // "##button" gives the button no visible label, and PushID(caption) makes each button's ID
    // distinct. The picture and caption are drawn afterwards over the button's rectangle.
    const bool clicked = ImGui::Button("##button", size);
    ImGui::PopID();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 textSize = ImGui::CalcTextSize(caption);
    const float pictureSize = 16.0f, spacing = 4.0f;
    // Picture, spacing and text are centred as one block. For example, a 113-wide button with
    // 70-pixel text gives 113 - 90 = 23, so left = floor(x + 11.5) = x + 11 for a whole-pixel x.
    // floor keeps the lines on whole pixels.
    const float left = std::floor(min.x + (size.x - (pictureSize + spacing + textSize.x)) * 0.5f);
    DrawPicture(draw, picture, ImVec2(left, std::floor(min.y + (size.y - pictureSize) * 0.5f)));
    draw->AddText(ImVec2(left + pictureSize + spacing, std::floor(min.y + (size.y - textSize.y) * 0.5f)),
                  ImGui::GetColorU32(ImGuiCol_Text), caption);
    return clicked;
}

bool CheckBox(const char* caption, ImVec2 position, bool& checked) {
    ImGui::SetCursorPos(position);
    // A 13-pixel box: no vertical padding around the font's height.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0.0f, 0.0f));
    const bool changed = ImGui::Checkbox(caption, &checked);
    ImGui::PopStyleVar();
    return changed;
}

} // namespace

void ApplySettingsDialogStyle() {
    // Light colours are loaded first, so any colour not set below keeps the light theme's value.
    ImGui::StyleColorsLight();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowPadding = ImVec2(0, 0);
    style.WindowBorderSize = 0;
    style.WindowRounding = 0;
    style.FramePadding = ImVec2(4, 4); // 13-pixel font + 8 = the 21-pixel height of a drop-down list
    style.FrameBorderSize = 1;
    style.FrameRounding = 0;
    style.PopupBorderSize = 1;
    style.PopupRounding = 0;
    style.ItemInnerSpacing = ImVec2(5, 4);
    style.DisabledAlpha = 0.55f;
    ImVec4* colours = style.Colors;
    const auto rgb = [](int r, int g, int b) { return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f); };
    colours[ImGuiCol_WindowBg] = rgb(240, 240, 240); // the system's button face
    colours[ImGuiCol_PopupBg] = rgb(255, 255, 255);
    colours[ImGuiCol_Text] = rgb(0, 0, 0);
    colours[ImGuiCol_TextDisabled] = rgb(109, 109, 109);
    colours[ImGuiCol_Border] = rgb(173, 173, 173);
    colours[ImGuiCol_FrameBg] = rgb(255, 255, 255);
    colours[ImGuiCol_FrameBgHovered] = rgb(255, 255, 255);
    colours[ImGuiCol_FrameBgActive] = rgb(255, 255, 255);
    colours[ImGuiCol_Button] = rgb(225, 225, 225);
    colours[ImGuiCol_ButtonHovered] = rgb(229, 241, 251);
    colours[ImGuiCol_ButtonActive] = rgb(204, 228, 247);
    colours[ImGuiCol_Header] = rgb(0, 120, 215);
    colours[ImGuiCol_HeaderHovered] = rgb(0, 120, 215);
    colours[ImGuiCol_HeaderActive] = rgb(0, 120, 215);
    colours[ImGuiCol_CheckMark] = rgb(0, 0, 0);
    colours[ImGuiCol_NavHighlight] = rgb(0, 120, 215);
}

TSettingsDialogButton DrawSettingsDialog(TSettingsDialog& dialog) {
    // The window is pinned at the client origin with the client area's size and no decoration or
    // padding. Every SetCursorPos below is therefore in client pixels.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(SettingsDialogClientWidth, SettingsDialogClientHeight));
    ImGui::Begin("Settings", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    // If more than one button reported a click in a frame, the last one checked below would be the
    // one returned.
    TSettingsDialogButton clicked = TSettingsDialogButton::None;

    // Group box "Input" at (8, 8); its controls are placed relative to it.
    const ImVec2 input(8, 8);
    GroupBox("Input", input, ImVec2(249, 265));
    Label(Add(input, ImVec2(16, 24)), "Select input device :");
    Label(Add(input, ImVec2(16, 70)), dialog.LabelInputDeviceInfo);
    Label(Add(input, ImVec2(16, 96)), "Control left track :");
    Label(Add(input, ImVec2(119, 96)), "Control right track :");
    Label(Add(input, ImVec2(16, 144)), "Rotate turret left :");
    Label(Add(input, ImVec2(119, 142)), "Rotate turret right :");

    const ImVec2 video(8, 279);
    GroupBox("Video", video, ImVec2(249, 105));
    Label(Add(video, ImVec2(40, 40)), "(Note : Uses desktop resultion)");
    Label(Add(video, ImVec2(40, 74)), "(Note : Disable on slow systems)");

    // The controls in their tab order.
    DropDown("##InputDevice", Add(input, ImVec2(16, 43)), 219, dialog.ComboBoxInputDevice,
             [&](int i) { dialog.ChooseInputDevice(i); });
    // A mapping choice only changes that list's ItemIndex. Nothing is written until a button's
    // handler runs.
    DropDown("##TrackLeft", Add(input, ImVec2(16, 115)), 94, dialog.ComboBoxTrackLeft,
             [&](int i) { dialog.ComboBoxTrackLeft.Select(i); });
    DropDown("##TrackRight", Add(input, ImVec2(119, 115)), 94, dialog.ComboBoxTrackRight,
             [&](int i) { dialog.ComboBoxTrackRight.Select(i); });
    DropDown("##TurretLeft", Add(input, ImVec2(16, 163)), 94, dialog.ComboBoxTurretLeft,
             [&](int i) { dialog.ComboBoxTurretLeft.Select(i); });
    DropDown("##TurretRight", Add(input, ImVec2(119, 161)), 94, dialog.ComboBoxTurretRight,
             [&](int i) { dialog.ComboBoxTurretRight.Select(i); });
    // The click is only recorded here. The handler runs after End, so an exception from it cannot
    // leave the Begin/End pair unbalanced.
    if (PictureButton("Save and run", TPicture::Run, Add(input, ImVec2(121, 201)), ImVec2(113, 25)))
        clicked = TSettingsDialogButton::SaveAndRun;
    if (PictureButton("Reset settings", TPicture::Reset, Add(input, ImVec2(16, 201)), ImVec2(99, 25)))
        clicked = TSettingsDialogButton::ResetSettings;
    if (PictureButton("Save and quit", TPicture::Quit, Add(input, ImVec2(121, 232)), ImVec2(113, 25)))
        clicked = TSettingsDialogButton::SaveAndQuit;
    // The return value is not needed: the model's boolean is changed in place.
    CheckBox("Run in fullscreen mode", Add(video, ImVec2(16, 24)), dialog.CheckBoxVideoFullScreen);
    CheckBox("Render shadows", Add(video, ImVec2(16, 59)), dialog.CheckBoxVideoShadows);

    ImGui::End();
    return clicked;
}

void PressSettingsDialogButton(TSettingsDialog& dialog, TSettingsDialogButton button) {
    // Run maps to BitBtn1Click, reset to BitBtn2Click and quit to BitBtn3Click. None does nothing.
    switch (button) {
    case TSettingsDialogButton::SaveAndRun:
        dialog.BitBtn1Click();
        break;
    case TSettingsDialogButton::ResetSettings:
        dialog.BitBtn2Click();
        break;
    case TSettingsDialogButton::SaveAndQuit:
        dialog.BitBtn3Click();
        break;
    case TSettingsDialogButton::None:
        break;
    }
}
