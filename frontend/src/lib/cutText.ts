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
