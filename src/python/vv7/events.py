"""Robot events: the Event record, and iterators over one robot's events."""

import asyncio
import queue
import time
from types import TracebackType
from typing import TYPE_CHECKING, Callable, Optional, Type, Union

from .records import EventType

if TYPE_CHECKING:
    from .robot import Robot


class Event:
    """A robot event: its type (an EventType where the library names it), code, text and robot."""

    __slots__ = ("type", "code", "content", "robot")

    def __init__(self, type: Union[EventType, int], code: int, content: str, robot: "Robot") -> None:
        self.type = type
        self.code = code
        self.content = content
        self.robot = robot

    def __repr__(self) -> str:
        return f"Event(type={self.type!r}, code={self.code}, content={self.content!r}, robot={self.robot!r})"


EventListener = Callable[[Event], object]


def _event_type(number: int) -> Union[EventType, int]:
    try:
        return EventType(number)
    except ValueError:
        return number


class EventStream:
    """Iterator over one robot's events, collecting from its creation on."""

    def __init__(self, robot: "Robot", timeout: Optional[float]) -> None:
        self._robot = robot
        self._timeout = timeout
        self._inbox: "queue.Queue[Optional[Event]]" = queue.Queue()
        robot._add_sink(self._inbox.put)

    def __iter__(self) -> "EventStream":
        return self

    def __next__(self) -> Event:
        deadline = None if self._timeout is None else time.monotonic() + self._timeout
        event = self._robot._next_from(self._inbox, deadline)
        if event is None:
            self.close()
            raise StopIteration
        return event

    def close(self) -> None:
        self._robot._remove_sink(self._inbox.put)

    def __enter__(self) -> "EventStream":
        return self

    def __exit__(self, kind: Optional[Type[BaseException]], error: Optional[BaseException],
                 trace: Optional[TracebackType]) -> None:
        self.close()


class AsyncEventStream:
    """Async iterator over one robot's events, collecting from its creation on."""

    def __init__(self, robot: "Robot") -> None:
        self._robot = robot
        self._loop = asyncio.get_running_loop()
        self._inbox: "asyncio.Queue[Optional[Event]]" = asyncio.Queue()
        robot._add_sink(self._put)

    def _put(self, event: Optional[Event]) -> None:
        self._loop.call_soon_threadsafe(self._inbox.put_nowait, event)

    def __aiter__(self) -> "AsyncEventStream":
        return self

    async def __anext__(self) -> Event:
        event = await self._inbox.get()
        if event is None:
            self.close()
            raise StopAsyncIteration
        return event

    def close(self) -> None:
        self._robot._remove_sink(self._put)

    async def aclose(self) -> None:
        """As close(), awaitable like an async generator's."""
        self.close()

    async def __aenter__(self) -> "AsyncEventStream":
        return self

    async def __aexit__(self, kind: Optional[Type[BaseException]], error: Optional[BaseException],
                        trace: Optional[TracebackType]) -> None:
        self.close()
