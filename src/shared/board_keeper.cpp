/*
 * One look sets the board's default size and asks the board to keep its handle under `name`. A
 * failure is logged only when its text differs from the last one.
 */
#include "shared/board_keeper.h"

#include "shared/board_layout.h"

namespace qv {

bool BoardKeeper::Keep(const std::string& name) {
    try {
        m_board.SetSizeMapFile(kBoardDefaultSize);
        m_board.KeepHandle(name);
        // Clearing the remembered error on success means a failure that comes back later is logged
        // again.
        m_lastError.clear();
        return true;
    } catch (const BoardError& error) {
        if (error.what() != m_lastError)
            m_log.Error(std::string("Error ALoadSettings: ") + error.what());
        m_lastError = error.what();
        return false;
    }
}

}  // namespace qv
