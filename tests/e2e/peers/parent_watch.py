"""Ends a test peer whose test process is gone, so that a crashed test leaves no server."""

import asyncio
import os


async def exit_with_parent():
    parent = os.getppid()
    while os.getppid() == parent:
        await asyncio.sleep(1)
    os._exit(0)
