#pragma once

#include <array>

/** The size of the editor as the user picks it from the panel's menu.

    The window that holds the panel implements it: the plug-in's editor scales itself by
    the chosen size (on top of any scale the host asks for) and remembers the choice for
    the user's next editors. A holder that cannot resize its window gives the panel none,
    and the menu then offers no sizes.
*/
class EditorSizeControl
{
public:
    /** The sizes offered, in per cent of the panel's own size (TorvaUI::logicalSize). */
    static constexpr std::array<int, 3> offeredSizes{ 100, 150, 200 };
    static constexpr int defaultSize = 100;

    virtual ~EditorSizeControl() = default;

    /** The size in use, one of offeredSizes. */
    virtual int getSizePercent() const = 0;

    /** Shows the editor at one of offeredSizes and keeps the choice; other values are ignored. */
    virtual void setSizePercent (int percent) = 0;

    static constexpr bool isOffered (int percent) noexcept
    {
        for (int size : offeredSizes)
            if (size == percent)
                return true;

        return false;
    }
};
