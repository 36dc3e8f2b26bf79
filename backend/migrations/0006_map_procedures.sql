-- Reads of the map and the lists. They run with the caller's rights (the
-- row rules apply) and are plain SQL, so that the planner sees through them
-- and a page of an answer reads only what it returns.

create function private.team_interest_ids(p_team uuid) returns uuid[]
  language sql stable security definer set search_path = ''
  as $$
    select coalesce(array_agg(category_id), '{}') from private.team_interests
    where team_id = p_team and p_team = (select private.current_team())
  $$;

create function private.today() returns date
  language sql stable
  as $$ select (now() at time zone 'Europe/Athens')::date $$;

-- The catalogue as the caller's team sees it: without businesses merged
-- into others, on the do-not-call list, outside the team's categories or
-- reported by the team as closed or duplicate; with the team's status;
-- narrowed by the map filters and, when given, a box (plain ranges of the
-- two coordinates, which the planner estimates well). Empty filter lists do
-- not narrow. Flat columns, so that a reader pays only for those it uses.
create function private.team_businesses(
  p_min_lat double precision, p_min_lng double precision, p_max_lat double precision, p_max_lng double precision,
  p_category_ids uuid[], p_area_ids uuid[], p_include_chains boolean, p_statuses text[],
  p_callbacks text[], p_web text[], p_only_new boolean, p_tag_ids uuid[], p_stages text[])
  returns table (id uuid, name text, category_id uuid, area_id uuid, lat double precision, lng double precision,
                 address text, phone text, email text, website text, website_status text, is_chain boolean,
                 grid integer, is_new boolean, team_id uuid, status text, notes text, callback_date date, corrected_phone text,
                 last_called_by uuid, last_called_at timestamptz, contact_name text, contact_phone text,
                 contact_role text, appointment_at timestamptz, appointment_note text, deal_stage text,
                 deal_value numeric)
  language sql stable
  as $$
    select b.id, b.name, b.category_id, b.area_id, b.lat, b.lng, b.address, b.phone, b.email, b.website,
           b.website_status, b.is_chain, b.grid, b.discovered and b.first_seen_at > now() - interval '30 days',
           (select private.require_team()), coalesce(s.status, 'open'), s.notes, s.callback_date,
           s.corrected_phone, s.last_called_by, s.last_called_at, s.contact_name, s.contact_phone, s.contact_role,
           s.appointment_at, s.appointment_note, s.deal_stage, s.deal_value
    from public.businesses b
    left join public.business_status s on s.business_id = b.id and s.team_id = (select private.require_team())
    where b.merged_into is null and not b.do_not_call
      and (p_min_lat is null or b.lat between p_min_lat and p_max_lat and b.lng between p_min_lng and p_max_lng)
      and (cardinality((select private.team_interest_ids(private.require_team()))) = 0
           or b.category_id = any ((select private.team_interest_ids(private.require_team()))::uuid[]))
      and not coalesce(s.hidden_by_report, false)
      and (cardinality(p_category_ids) = 0 or b.category_id = any (p_category_ids))
      and (cardinality(p_area_ids) = 0 or b.area_id = any (p_area_ids))
      and (p_include_chains or not b.is_chain)
      and (cardinality(p_statuses) = 0 or coalesce(s.status, 'open') = any (p_statuses))
      and (cardinality(p_callbacks) = 0
           or 'today' = any (p_callbacks) and s.callback_date = private.today()
           or 'overdue' = any (p_callbacks) and s.callback_date < private.today()
           or 'appointments' = any (p_callbacks) and s.appointment_at >= private.today())
      and (cardinality(p_web) = 0 or coalesce(b.website_status, 'none') = any (p_web))
      and (not p_only_new or b.discovered and b.first_seen_at > now() - interval '30 days')
      and (cardinality(p_tag_ids) = 0
           or exists (select from public.business_tags t
                      where t.business_id = b.id and t.team_id = (select private.require_team())
                        and t.tag_id = any (p_tag_ids)))
      and (cardinality(p_stages) = 0 or s.deal_stage = any (p_stages))
  $$;

-- A business as the card reads it: the catalogue entry, the team's status
-- and the team's tags on it.
create function private.business_card(p_id uuid) returns jsonb
  language sql stable
  as $$
    select jsonb_build_object(
      'id', b.id, 'name', b.name, 'category_id', b.category_id, 'area_id', b.area_id,
      'lat', b.lat, 'lng', b.lng, 'address', b.address, 'phone', b.phone, 'email', b.email,
      'website', b.website, 'website_status', b.website_status, 'social', b.social,
      'is_chain', b.is_chain, 'google_place_id', b.google_place_id,
      'discovered', b.discovered, 'first_seen_at', b.first_seen_at,
      'status', coalesce(s.status, 'open'), 'notes', s.notes, 'callback_date', s.callback_date,
      'corrected_phone', s.corrected_phone, 'last_called_by', s.last_called_by,
      'last_called_at', s.last_called_at, 'contact_name', s.contact_name,
      'contact_phone', s.contact_phone, 'contact_role', s.contact_role,
      'appointment_at', s.appointment_at, 'appointment_note', s.appointment_note,
      'deal_stage', s.deal_stage, 'deal_value', s.deal_value,
      'tag_ids', coalesce((select jsonb_agg(t.tag_id order by t.tag_id) from public.business_tags t
                           where t.business_id = b.id and t.team_id = (select private.require_team())), '[]'))
    from public.businesses b
    left join public.business_status s on s.business_id = b.id and s.team_id = (select private.require_team())
    where b.id = p_id
  $$;

create function public.business_pins(
  p_min_lat double precision, p_min_lng double precision, p_max_lat double precision, p_max_lng double precision,
  p_limit integer default 3000,
  p_category_ids uuid[] default '{}', p_area_ids uuid[] default '{}', p_include_chains boolean default false,
  p_statuses text[] default '{}', p_callbacks text[] default '{}', p_web text[] default '{}',
  p_only_new boolean default false, p_tag_ids uuid[] default '{}', p_stages text[] default '{}')
  returns table (id uuid, lat double precision, lng double precision, status text, category_id uuid,
                 name text, is_new boolean)
  language sql stable
  as $$
    select f.id, f.lat, f.lng, f.status, f.category_id, f.name, f.is_new
    from private.team_businesses(
           p_min_lat, p_min_lng, p_max_lat, p_max_lng,
           p_category_ids, p_area_ids, p_include_chains, p_statuses, p_callbacks, p_web, p_only_new,
           p_tag_ids, p_stages) f
    limit least(greatest(p_limit, 0), 5000)
  $$;

-- Groups of businesses on a grid of about 80 screen pixels at the zoom.
-- Over large areas the businesses are first summed per cell of the stored
-- eighth-of-a-degree grid, and those sums grouped; a cell then belongs to the
-- group of its centre.
create function public.business_clusters(
  p_min_lat double precision, p_min_lng double precision, p_max_lat double precision, p_max_lng double precision,
  p_zoom integer,
  p_category_ids uuid[] default '{}', p_area_ids uuid[] default '{}', p_include_chains boolean default false,
  p_statuses text[] default '{}', p_callbacks text[] default '{}', p_web text[] default '{}',
  p_only_new boolean default false, p_tag_ids uuid[] default '{}', p_stages text[] default '{}')
  returns table (lat double precision, lng double precision, total integer, client integer, rejected integer,
                 new_count integer, business_id uuid)
  language sql stable
  as $$
    with sums as (
      select sum(f.lat) as lat, sum(f.lng) as lng, count(*) as total,
             count(*) filter (where f.status = 'client') as client,
             count(*) filter (where f.status = 'rejected') as rejected,
             count(*) filter (where f.is_new) as new_count
      from private.team_businesses(
             p_min_lat, p_min_lng, p_max_lat, p_max_lng,
             p_category_ids, p_area_ids, p_include_chains, p_statuses, p_callbacks, p_web, p_only_new,
             p_tag_ids, p_stages) f
      group by case when p_zoom <= 8 then f.grid end, case when p_zoom > 8 then f.id end
    ), grouped as (
      select sum(s.lat) / sum(s.total) as lat, sum(s.lng) / sum(s.total) as lng, sum(s.total)::integer as total,
             sum(s.client)::integer as client, sum(s.rejected)::integer as rejected,
             sum(s.new_count)::integer as new_count
      from sums s, (select 360.0 * 80 / (256 * 2 ^ least(greatest(p_zoom, 0), 22)) as size) cell
      group by floor(s.lng / s.total / cell.size), floor(s.lat / s.total / cell.size)
    )
    -- A group of one sits exactly where its business does.
    select g.lat, g.lng, g.total, g.client, g.rejected, g.new_count,
           case when g.total = 1 then (select b.id from public.businesses b
                                       where b.lat = g.lat and b.lng = g.lng and b.merged_into is null
                                       order by b.do_not_call, b.id limit 1) end
    from grouped g
  $$;

create function public.businesses_in_bbox(
  p_min_lat double precision, p_min_lng double precision, p_max_lat double precision, p_max_lng double precision,
  p_limit integer default 3000,
  p_category_ids uuid[] default '{}', p_area_ids uuid[] default '{}', p_include_chains boolean default false,
  p_statuses text[] default '{}', p_callbacks text[] default '{}', p_web text[] default '{}',
  p_only_new boolean default false, p_tag_ids uuid[] default '{}', p_stages text[] default '{}')
  returns setof jsonb
  language sql stable
  as $$
    select private.business_card(f.id)
    from private.team_businesses(
           p_min_lat, p_min_lng, p_max_lat, p_max_lng,
           p_category_ids, p_area_ids, p_include_chains, p_statuses, p_callbacks, p_web, p_only_new,
           p_tag_ids, p_stages) f
    limit least(greatest(p_limit, 0), 5000)
  $$;

-- An object, so not inlined: planned afresh with the filters of each call.
create function public.status_counts(
  p_category_ids uuid[] default '{}', p_area_ids uuid[] default '{}', p_include_chains boolean default false,
  p_statuses text[] default '{}', p_callbacks text[] default '{}', p_web text[] default '{}',
  p_only_new boolean default false, p_tag_ids uuid[] default '{}', p_stages text[] default '{}')
  returns jsonb
  language plpgsql stable
  set plan_cache_mode = force_custom_plan
  as $$
begin
  return (
    select jsonb_build_object(
      'total', count(*),
      'open', count(*) filter (where f.status = 'open'),
      'client', count(*) filter (where f.status = 'client'),
      'rejected', count(*) filter (where f.status = 'rejected'),
      'new', count(*) filter (where f.is_new))
    from private.team_businesses(null, null, null, null,
           p_category_ids, p_area_ids, p_include_chains, p_statuses, p_callbacks, p_web, p_only_new,
           p_tag_ids, p_stages) f);
end
$$;

create function public.business_by_id(p_id uuid) returns setof jsonb
  language sql stable
  as $$
    select private.business_card(p_id) where exists (select from public.businesses where id = p_id)
  $$;

create function public.my_favorite_businesses() returns setof jsonb
  language sql stable
  as $$
    select private.business_card(b.id)
    from public.business_favorites f
    join public.businesses b on b.id = f.business_id
    where f.user_id = (select private.caller())
    order by b.name, b.id
  $$;

-- The pattern of the texts that begin with a text.
create function private.prefix_pattern(t text) returns text
  language sql immutable parallel safe
  as $$ select replace(replace(replace(t, '\', '\\'), '%', '\%'), '_', '\_') || '%' $$;

-- Businesses whose name (accents and case aside) or phone begins with the text.
create function public.search_businesses(p_query text, p_limit integer default 12)
  returns table (id uuid, name text, lat double precision, lng double precision, status text,
                 category text, area text, phone text)
  language sql stable
  as $$
    with found as (
      select b.id from public.businesses b
      where char_length(btrim(p_query)) >= 2
        and private.fold(b.name) like private.prefix_pattern(private.fold(btrim(p_query)))
      union
      select b.id from public.businesses b
      where char_length(regexp_replace(p_query, '[^0-9+]', '', 'g')) >= 3
        and b.phone like private.prefix_pattern(regexp_replace(p_query, '[^0-9+]', '', 'g'))
    )
    select f.id, f.name, f.lat, f.lng, coalesce(s.status, 'open'), c.name, a.name, f.phone
    from found
    join public.businesses f using (id)
    join public.categories c on c.id = f.category_id
    join public.areas a on a.id = f.area_id
    left join public.business_status s on s.business_id = f.id and s.team_id = (select private.require_team())
    where f.merged_into is null and not f.do_not_call and not coalesce(s.hidden_by_report, false)
    order by f.name, f.id
    limit least(greatest(p_limit, 0), 50)
  $$;

-- The rows of the Excel export, at most 50,000 (the first by id).
create function public.export_businesses(
  p_category_ids uuid[] default '{}', p_area_ids uuid[] default '{}', p_include_chains boolean default false,
  p_statuses text[] default '{}', p_callbacks text[] default '{}', p_web text[] default '{}',
  p_only_new boolean default false, p_tag_ids uuid[] default '{}', p_stages text[] default '{}')
  returns table (id uuid, name text, section text, category text, area text, region text, address text,
                 phone text, corrected_phone text, email text, website text, website_status text,
                 is_chain boolean, status text, callback_date date, appointment_at timestamptz,
                 appointment_note text, contact_name text, contact_role text, contact_phone text,
                 deal_stage text, deal_value numeric, tags text, notes text, last_called_by text,
                 last_called_at timestamptz, lat double precision, lng double precision)
  language sql stable
  as $$
    select f.id, f.name, c.section, c.name, a.name, a.region, f.address, f.phone, f.corrected_phone, f.email,
           f.website, f.website_status, f.is_chain, f.status, f.callback_date, f.appointment_at, f.appointment_note,
           f.contact_name, f.contact_role, f.contact_phone, f.deal_stage, f.deal_value,
           tagged.tags, f.notes, caller.display_name,
           f.last_called_at, f.lat, f.lng
    from private.team_businesses(null, null, null, null,
           p_category_ids, p_area_ids, p_include_chains, p_statuses, p_callbacks, p_web, p_only_new,
           p_tag_ids, p_stages) f
    join public.categories c on c.id = f.category_id
    join public.areas a on a.id = f.area_id
    left join (select bt.business_id, string_agg(t.name, ', ' order by t.name) as tags
               from public.business_tags bt join public.team_tags t on t.id = bt.tag_id
               where bt.team_id = (select private.require_team())
               group by bt.business_id) tagged on tagged.business_id = f.id
    left join public.team_members caller on caller.team_id = f.team_id and caller.user_id = f.last_called_by
    order by f.id
    limit 50000
  $$;
