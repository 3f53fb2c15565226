// Fixed values of the pick-up point map.
export const START_CENTER: [number, number] = [52.2297, 21.0122];
export const START_ZOOM = 12;
/** Below this zoom the map shows no points. */
export const MIN_POINTS_ZOOM = 11;
export const MOVE_QUERY_DELAY_MS = 350;
export const FIT_POINTS_PADDING_PX = 32;
export const FIT_POINTS_MAX_ZOOM = 15;
export const FIT_PLACE_MAX_ZOOM = 16;
export const PLACE_ZOOM = 15;
export const MARKER_RADIUS_SELECTED = 10;
export const MARKER_RADIUS = 8;
export const SUGGESTION_DELAY_MS = 300;
