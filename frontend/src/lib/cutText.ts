/**
 * Cutting a text the program stores to a length: counted in characters (code points), as the
 * program counts them, and never inside a character the seller sees as one (an emoji with its
 * skin tone, a flag, a letter with its combining accent). A cut by UTF-16 units can keep half of
 * an emoji, which the program refuses; a cluster that would cross the length goes whole.
 */
const SEGMENTER = new Intl.Segmenter(undefined, { granularity: "grapheme" });

export function cutToCharacters(text: string, max: number): string {
  let kept = 0;
  let end = 0;
  for (const { segment } of SEGMENTER.segment(text)) {
    // Code points, not UTF-16 units: an emoji outside the first plane is one character.
    const characters = [...segment].length;
    if (kept + characters > max) break;
    kept += characters;
    end += segment.length;
  }
  return text.slice(0, end);
}

const ZERO_WIDTH_JOINER = "\u200D";
const isLowSurrogate = (unit: number) => unit >= 0xdc00 && unit <= 0xdfff;
/** The length of a text in characters (code points), as the program and the boxes count it. */
export const codePoints = (text: string) => [...text].length;

/**
 * What a box of `max` characters keeps when an edit turns `before` into `after`, as a box with its
 * own length limit does: the text it held stays, and of what the edit put in (a typed character, a
 * paste, a dropped text) only what fits goes in, cut between the characters the seller sees. A
 * typed character that does not fit is refused: nothing of the text moves and the caret stays
 * where the character was to go. A joiner with no room after it (the next part of a family emoji)
 * is refused too: it would leave half a character in the box.
 *
 * `caret` is where the caret stands after the edit (the box's selection end), which tells where
 * the edit was when the same letter stands twice ("PL" with an "L" typed between its letters).
 * Gives the text to keep and where the caret goes in it.
 */
export function fitEdit(before: string, after: string, max: number, caret: number = after.length): { text: string; caret: number } {
  const end = Math.max(0, Math.min(caret, after.length));
  // The part both texts share at their end, not reaching back before the caret…
  let suffix = 0;
  const suffixRoom = Math.min(before.length, after.length - end);
  while (suffix < suffixRoom && before[before.length - 1 - suffix] === after[after.length - 1 - suffix]) suffix++;
  // …and at their start, up to the caret and not into that end.
  let prefix = 0;
  const prefixRoom = Math.min(end, before.length - suffix, after.length - suffix);
  while (prefix < prefixRoom && before[prefix] === after[prefix]) prefix++;
  // Never between the two halves of a character outside the first plane.
  if (prefix > 0 && isLowSurrogate(after.charCodeAt(prefix)) && !isLowSurrogate(after.charCodeAt(prefix - 1))) prefix--;
  if (suffix > 0 && isLowSurrogate(after.charCodeAt(after.length - suffix))) suffix--;
  const removed = before.slice(prefix, before.length - suffix);
  const inserted = after.slice(prefix, after.length - suffix);
  const room = Math.max(0, max - codePoints(before) + codePoints(removed));
  let kept = cutToCharacters(inserted, room);
  if (kept.endsWith(ZERO_WIDTH_JOINER) && codePoints(kept) === room) kept = kept.slice(0, -1);
  if (kept === inserted) return { text: after, caret };
  const head = before.slice(0, prefix) + kept;
  return { text: head + before.slice(before.length - suffix), caret: head.length };
}
