#pragma once
// The view's seams (a test may swap one of their operations) start from the
// view's own operations; a member the caller leaves empty stays the view's own.

template <typename Operation>
void KeepOwnIfEmpty(Operation& given, const Operation& own)
{
    if (!given)
        given = own;
}
