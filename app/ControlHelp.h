#pragma once

// Tooltips that explain the controls: what one does, and why a greyed-out one is greyed out. A
// control that ignores clicks without a word leaves the user guessing; each reason here names
// what to do about it ("Restart and Reconfigure first"). GUI thread, inside a window.
namespace ControlHelp
{
    // Shows text in a tooltip while the pointer rests on the last item, greyed out or not (not
    // while the item is being dragged or typed into); inside a greyed-out section the section's
    // reason follows it.
    void ItemHelp(const char* text);

    // Greys out the controls from construction to End when reason is not null, and while the
    // pointer rests on one of them shows reason in a tooltip. Nothing happens for a null reason.
    // Sections may nest; the innermost one that explains a control is the one shown.
    class GreyedSection
    {
    public:
        explicit GreyedSection(const char* reason);
        ~GreyedSection() { End(); }
        GreyedSection(const GreyedSection&) = delete;
        GreyedSection& operator=(const GreyedSection&) = delete;

        // Ends the section before its scope does, so that the controls after it are usable.
        void End();

    private:
        const char* reason;         // null once ended, or when nothing is greyed out
        const char* enclosingReason = nullptr; // the reason of the section this one is inside
        bool hoveredBefore = false; // a greyed-out item was hovered before the section began
    };
}
